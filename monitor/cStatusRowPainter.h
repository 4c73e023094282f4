#pragma once

#include <QFont>
#include <QHash>
#include <QLocale>
#include <QObject>
#include <QStaticText>
#include <QString>

class QAbstractItemDelegate;
class QModelIndex;
class QPainter;
class QPaintEvent;
class QStyleOptionViewItem;
class QTableView;

// Paints the rows of the status table in place of the table's own painting, a row at a time: the row's background, each
// cell's text from a store of prepared texts (a busy site shows the same few thousand names, addresses and status texts
// over and over as rows move down), the grid as 1-px fills. What it paints is what the table's standard painting shows;
// a cell the standard delegate would draw differently (selected, current, elided) is left to that delegate, and a
// delegate set from outside, another model or a layout it does not know (hidden or moved sections, another grid) gets
// the standard painting whole.
class cStatusRowPainter final : public QObject
{
    Q_OBJECT

public:
    // Paints over `view`'s viewport from now on; owned by the view.
    explicit cStatusRowPainter(QTableView *view);

    // Prepared texts kept per column at most; then that column's store starts afresh.
    static constexpr int keptTexts = 4096;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Text
    {
        QStaticText text;
        qreal width = 0;
    };

    bool paintsItself() const;
    QStyleOptionViewItem viewOption() const;
    void paint(QPaintEvent *event);
    const Text &prepared(int column, const QString &text);
    const Text &preparedNumber(quint16 number, const QLocale &locale);
    Text make(const QString &text) const;
    void paintStandardCell(QPainter *painter, QStyleOptionViewItem option, const QModelIndex &index);

    QTableView *view = nullptr;
    QAbstractItemDelegate *ownDelegate = nullptr;
    QHash<QString, Text> texts[5];
    QHash<quint16, Text> numbers;
    // What the kept texts were prepared with; any change of it starts the stores afresh.
    QFont textFont;
    QLocale textLocale;
};
