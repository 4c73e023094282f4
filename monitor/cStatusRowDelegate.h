#pragma once

#include <QCache>
#include <QFont>
#include <QPixmap>
#include <QHash>
#include <QHashFunctions>
#include <QString>
#include <QStyledItemDelegate>
#include <QTextLayout>

#include <memory>

// Paints the cells of the status table as the standard delegate does, but keeps the laid-out text of
// each cell and the painted cells themselves: a busy site repaints the same few thousand texts
// (names, addresses, status texts) over and over as rows move down, and laying text out again for
// every paint was most of the cost of showing the table. Cells the standard delegate would draw differently (selected, current, elided,
// with an icon) are left to it.
class cStatusRowDelegate final : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit cStatusRowDelegate(QObject *parent = nullptr);
    ~cStatusRowDelegate() override;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // Laid-out texts kept at most; then the store starts afresh.
    static constexpr int keptTexts = 8192;
    // Painted cells kept, in KiB: about twice the cells of the visible rows, for both row colours.
    static constexpr int keptCellsKiB = 6 * 1024;

    // One text as laid out for a cell: the text, the width it is laid out in and its alignment.
    struct TextKey
    {
        QString text;
        int width = 0;
        int alignment = 0;
        bool operator==(const TextKey &other) const
        {
            return width == other.width && alignment == other.alignment && text == other.text;
        }
    };

    // One painted cell: its text, size, state, features and alignment.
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
    friend size_t qHash(const TextKey &key, size_t seed) { return qHashMulti(seed, key.text, key.width, key.alignment); }
    friend size_t qHash(const CellKey &key, size_t seed) { return qHashMulti(seed, key.text, key.look, key.state); }

    void drawText(QPainter *painter, const QStyleOptionViewItem &opt, const QTextLayout &layout, QRect textRect) const;

    const QTextLayout *laidOut(const QString &text, const QFont &font, int width, Qt::Alignment alignment) const;

    mutable QHash<TextKey, std::shared_ptr<QTextLayout>> texts;
    mutable QCache<CellKey, QPixmap> cells;
    mutable qint64 paletteKey = -1;
    mutable qreal ratio = 0;
    // What the kept texts were laid out with; any change of it starts the store afresh.
    mutable QFont font;
    mutable const void *style = nullptr;
};
