#pragma once

#include <QFont>
#include <QHash>
#include <QHashFunctions>
#include <QString>
#include <QStyledItemDelegate>
#include <QTextLayout>

#include <memory>

// Paints the cells of the status table as the standard delegate does, but keeps the laid-out text of
// each cell: a busy site repaints the same few thousand texts (names, addresses, status texts) over
// and over as rows move down, and laying text out again for every paint was most of the cost of
// showing the table. Cells the standard delegate would draw differently (selected, current, elided,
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

private:
    friend size_t qHash(const TextKey &key, size_t seed)
    {
        return qHashMulti(seed, key.text, key.width, key.alignment);
    }

    static QStyleOptionViewItem anchored(QPainter *painter, const QStyleOptionViewItem &option,
                                         const QModelIndex &index);
    const QTextLayout *laidOut(const QString &text, const QFont &font, int width, Qt::Alignment alignment) const;

    mutable QHash<TextKey, std::shared_ptr<QTextLayout>> texts;
    // What the kept texts were laid out with; any change of it starts the store afresh.
    mutable QFont font;
    mutable const void *style = nullptr;
};
