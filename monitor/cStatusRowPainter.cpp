/*
 * Intercepts the paint events of a table's viewport and draws the rows directly from the status
 * messages. For each event the filter first asks whether model, delegate, headers and grid fit
 * what the painting relies on; if not, the event goes on to the table. Otherwise the painting
 * builds one base option, refreshes the text stores if font or locale changed, and walks the dirty
 * rectangles row by row. A cell is drawn from a prepared text or handed to the standard delegate,
 * and the grid comes last. The stores depend on the remembered font and locale, so these must be
 * current before a text is prepared.
 */
#include "monitor/cStatusRowPainter.h"

#include "monitor/cDeviceFilterProxy.h"
#include "monitor/cStatusMessageModel.h"

#include <QFontMetricsF>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableView>

#include <algorithm>

namespace {
// Sizes the per-column arrays in paint and must agree with the size of the text store array and
// the column switch there.
constexpr int columnCount = 5;
} // namespace

// Remembers the delegate the table has at this moment; one set later makes paintsItself refuse. Qt
// runs the filter installed last first, so the window, which installs its own on the viewport
// after creating this object, still sees the paint events swallowed here.
cStatusRowPainter::cStatusRowPainter(QTableView *table)
    : QObject(table), view(table), ownDelegate(table->itemDelegate())
{
    view->viewport()->installEventFilter(this);
}

bool cStatusRowPainter::eventFilter(QObject *watched, QEvent *event)
{
    // The cheap tests come first, since every event of the viewport passes through here. Returning
    // true below keeps the paint event from the table, so its rows are not painted twice.
    if (event->type() != QEvent::Paint || watched != view->viewport() || !paintsItself())
        return QObject::eventFilter(watched, event);
    paint(static_cast<QPaintEvent *>(event));
    return true;
}

// What the view gives its delegate for every cell before the cell's own state.
QStyleOptionViewItem cStatusRowPainter::viewOption() const
{
    QStyleOptionViewItem option;
    option.initFrom(view);
    // Hover and focus belong to single cells, not to the whole view; paintStandardCell sets the
    // focus again for the current cell.
    option.state &= ~(QStyle::State_MouseOver | QStyle::State_HasFocus);
    option.font = view->font();
    option.decorationPosition = QStyleOptionViewItem::Left;
    option.decorationAlignment = Qt::AlignCenter;
    option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    option.textElideMode = view->textElideMode();
    option.showDecorationSelected = true;
    if (view->wordWrap())
        option.features = QStyleOptionViewItem::WrapText;
    option.locale = view->locale();
    // Sequence numbers are formatted with this locale, so 12345 appears without a separator
    // between the thousands.
    option.locale.setNumberOptions(QLocale::OmitGroupSeparator);
    option.widget = view;
    return option;
}

bool cStatusRowPainter::paintsItself() const
{
    const QHeaderView *rows = view->verticalHeader();
    const QHeaderView *columns = view->horizontalHeader();
    // The code in paint rests on these checks: the proxy cast there is unchecked, the column
    // arrays have a fixed size, and without moved sections a visual index from a header can serve
    // as a row or column number.
    return qobject_cast<const cDeviceFilterProxy *>(view->model()) && view->itemDelegate() == ownDelegate &&
           view->model()->columnCount() == columnCount && !view->isRightToLeft() && view->showGrid() &&
           view->gridStyle() == Qt::SolidLine && !rows->sectionsHidden() && !rows->sectionsMoved() &&
           !columns->sectionsHidden() && !columns->sectionsMoved() && view->textElideMode() == Qt::ElideRight;
}

cStatusRowPainter::Text cStatusRowPainter::make(const QString &text) const
{
    Text made;
    made.text.setTextFormat(Qt::PlainText);
    made.text.setText(text);
    // Lays the text out with the stored font, so the width read next is the one it will be drawn
    // with.
    made.text.prepare(QTransform(), textFont);
    made.width = made.text.size().width();
    return made;
}

// The reference points into the hash and holds only until the next insertion or clearing of that
// column's store; paint uses it up before it asks for another text.
const cStatusRowPainter::Text &cStatusRowPainter::prepared(int column, const QString &text)
{
    QHash<QString, Text> &store = texts[column];
    const auto found = store.constFind(text);
    if (found != store.cend())
        return *found;
    // Cleared before inserting, so the new entry survives: with 4096 texts kept, the next unknown
    // one leaves a store of one.
    if (store.size() >= keptTexts)
        store.clear();
    return *store.insert(text, make(text));
}

// The key is the number alone, without the locale. That works because paint empties this store
// whenever the locale changes.
const cStatusRowPainter::Text &cStatusRowPainter::preparedNumber(quint16 number, const QLocale &locale)
{
    const auto found = numbers.constFind(number);
    if (found != numbers.cend())
        return *found;
    if (numbers.size() >= keptTexts)
        numbers.clear();
    return *numbers.insert(number, make(locale.toString(int(number))));
}

// As the view paints a cell: its row background, then the delegate.
void cStatusRowPainter::paintStandardCell(QPainter *painter, QStyleOptionViewItem option, const QModelIndex &index)
{
    if (view->selectionModel() && view->selectionModel()->isSelected(index))
        option.state |= QStyle::State_Selected;
    if (option.state & QStyle::State_Enabled) {
        if (!(view->model()->flags(index) & Qt::ItemIsEnabled)) {
            option.state &= ~QStyle::State_Enabled;
            option.palette.setCurrentColorGroup(QPalette::Disabled);
        } else {
            option.palette.setCurrentColorGroup(QPalette::Normal);
        }
    }
    if (index == view->currentIndex() && (view->hasFocus() || view->viewport()->hasFocus()))
        option.state |= QStyle::State_HasFocus;
    // The background has to come before the delegate, or it would cover the text.
    view->style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &option, painter, view);
    view->itemDelegate()->paint(painter, option, index);
}

// The view's own painting alternates the background by view row, so every row on top would change
// the colour of every row below it; here a row takes it from its message, and new rows on top leave
// the rows already painted as they are.
void cStatusRowPainter::paint(QPaintEvent *event)
{
    const auto *proxy = static_cast<const cDeviceFilterProxy *>(view->model());
    const QHeaderView *rows = view->verticalHeader();
    const QHeaderView *columns = view->horizontalHeader();
    if (rows->count() == 0 || columns->count() == 0)
        return;
    QStyleOptionViewItem option = viewOption();
    // Has to run before any text is prepared, because make reads the stored font.
    if (option.font != textFont || option.locale != textLocale) {
        textFont = option.font;
        textLocale = option.locale;
        for (QHash<QString, Text> &store : texts)
            store.clear();
        numbers.clear();
    }
    const QColor grid = QColor::fromRgba(QRgb(view->style()->styleHint(QStyle::SH_Table_GridLineColor, &option, view)));
    QPalette::ColorGroup group = option.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    if (group == QPalette::Normal && !(option.state & QStyle::State_Active))
        group = QPalette::Inactive;
    const QColor textColour = option.palette.color(group, QPalette::Text);
    const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    const qreal lineHeight = QFontMetricsF(textFont).height();
    Qt::Alignment alignments[columnCount];
    int lefts[columnCount];
    int widths[columnCount];
    for (int column = 0; column < columnCount; ++column) {
        // Read once from row 0, which exists after the check above, and applied to all rows of the
        // column.
        alignments[column] = Qt::Alignment(view->model()->index(0, column).data(Qt::TextAlignmentRole).toInt());
        lefts[column] = view->columnViewportPosition(column);
        // The last pixel of each section is left for the grid line: a section 60 px wide gives a
        // cell of 59.
        widths[column] = view->columnWidth(column) - 1;
    }
    const bool selection = view->selectionModel() && view->selectionModel()->hasSelection();
    const QModelIndex current = view->hasFocus() || view->viewport()->hasFocus() ? view->currentIndex() : QModelIndex();
    // Last pixel covered by sections, in viewport coordinates. Ten rows of 18 px with offset 0 end
    // at y 179; what lies beyond is cut off the dirty rectangle.
    const int lastX = columns->length() - columns->offset() - 1;
    const int lastY = rows->length() - rows->offset() - 1;

    QPainter painter(view->viewport());
    for (QRect dirty : event->region()) {
        dirty.setBottom(std::min(dirty.bottom(), lastY));
        dirty.setRight(std::min(dirty.right(), lastX));
        if (!dirty.isValid())
            continue;
        int left = columns->visualIndexAt(dirty.left());
        int right = columns->visualIndexAt(dirty.right());
        left = left < 0 ? 0 : left;
        right = right < 0 ? columns->count() - 1 : right;
        const int top = rows->visualIndexAt(dirty.top());
        int bottom = rows->visualIndexAt(dirty.bottom());
        bottom = bottom < 0 ? rows->count() - 1 : bottom;
        if (top < 0 || top > bottom)
            continue;
        // Each rectangle of the region once: what is painted of a row in one is not painted again in the next.
        painter.setClipRect(dirty);
        const int cellsLeft = lefts[left];
        const int cellsRight = lefts[right] + widths[right];
        for (int row = top; row <= bottom; ++row) {
            // Without a message the row still gets its background and grid, but no text.
            const StatusMessage *message = proxy->messageAt(row);
            const int rowY = view->rowViewportPosition(row);
            const int rowHeight = view->rowHeight(row) - 1;
            option.rect = QRect(cellsLeft, rowY, cellsRight - cellsLeft, rowHeight);
            option.features.setFlag(QStyleOptionViewItem::Alternate,
                                    view->alternatingRowColors() && proxy->alternate(row));
            view->style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &option, &painter, view);
            if (!message)
                continue;
            painter.setPen(textColour);
            for (int column = left; column <= right; ++column) {
                const QRect cell(lefts[column], rowY, widths[column], rowHeight);
                // With no selection and no focused current cell the index stays invalid, which
                // spares a model call per cell and marks the cell as plain.
                const QModelIndex index =
                    selection || current.isValid() ? view->model()->index(row, column) : QModelIndex();
                const bool plain = !index.isValid() || (index != current && !view->selectionModel()->isSelected(index));
                const Text *text = nullptr;
                switch (column) {
                case 0:
                    text = message->name.isEmpty() ? nullptr : &prepared(0, message->name);
                    break;
                case 1:
                    text = message->ip.isEmpty() ? nullptr : &prepared(1, message->ip);
                    break;
                case 2:
                    text = &preparedNumber(message->seqNr, option.locale);
                    break;
                case 3:
                    text = message->status.isEmpty() ? nullptr : &prepared(3, message->status);
                    break;
                default:
                    text = message->param.isEmpty() ? nullptr : &prepared(4, message->param);
                    break;
                }
                const QRect textRect = cell.adjusted(margin, 0, -margin, 0);
                // A text wider than its room would be elided, which the delegate does. A 59 px
                // cell with a margin of 3 has room for 53, so a text 54 px wide goes there.
                if (!plain || (text && text->width > textRect.width())) {
                    QStyleOptionViewItem standard = option;
                    standard.rect = cell;
                    paintStandardCell(&painter, standard, view->model()->index(row, column));
                    // The delegate drew with the same painter, so the pen is set again for the
                    // cells that follow.
                    painter.setPen(textColour);
                    continue;
                }
                if (!text)
                    continue;
                // Placed as the common style places an item's single line of text.
                const Qt::Alignment alignment = alignments[column];
                const int height = qRound(lineHeight);
                // Only the vertical place is taken from this rectangle, hence the full width. A 13
                // px line centred in a row of 17 px starts 2 px below its top.
                const int y =
                    QStyle::alignedRect(Qt::LeftToRight, alignment, QSize(textRect.width(), height), textRect).top();
                // The horizontal place uses the measured fractional width: with 53 px of room a
                // text of 20 starts at 16.5 when centred and at 33 when right-aligned.
                qreal x = textRect.x();
                if (alignment & Qt::AlignHCenter)
                    x += (textRect.width() - text->width) / 2;
                else if (alignment & Qt::AlignRight)
                    x += textRect.width() - text->width;
                painter.drawStaticText(QPointF(x, y), text->text);
            }
        }
        // The grid: a line under each row and right of each column, as far as the region reaches.
        for (int row = top; row <= bottom; ++row)
            painter.fillRect(
                QRect(dirty.left(), view->rowViewportPosition(row) + view->rowHeight(row) - 1, dirty.width(), 1), grid);
        // Fills the pixel kept free by the reduced widths, after all cells, so that no cell
        // background covers the line.
        for (int column = left; column <= right; ++column)
            painter.fillRect(QRect(lefts[column] + widths[column], dirty.top(), 1, dirty.height()), grid);
    }
}
