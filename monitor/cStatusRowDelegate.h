#pragma once

#include <QCache>
#include <QFont>
#include <QHashFunctions>
#include <QPixmap>
#include <QString>
#include <QStyledItemDelegate>

// Paints the cells of the status table as the standard delegate does, but keeps each painted cell as
// a pixmap: a busy site repaints the same few hundred texts (names, addresses, status texts) over and
// over as rows move down, and laying out text was most of the cost of showing the table.
class cStatusRowDelegate final : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit cStatusRowDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // Budget of the kept cells, in KiB: about twice the cells of the visible rows.
    static constexpr int cacheKiB = 6 * 1024;

    // A cell as painted: its text and everything else that decides its pixels, packed.
    struct CellKey
    {
        QString text;
        quint64 look = 0;
        quint32 state = 0;
        bool operator==(const CellKey &other) const
        {
            return look == other.look && state == other.state && text == other.text;
        }
    };

private:
    friend size_t qHash(const CellKey &key, size_t seed) { return qHashMulti(seed, key.text, key.look, key.state); }

    mutable QCache<CellKey, QPixmap> cells;
    // What the kept cells were painted with; any change of it starts the cache afresh.
    mutable qint64 paletteKey = -1;
    mutable QFont font;
    mutable const void *style = nullptr;
    mutable qreal ratio = 0;
};
