#include "monitor/cStatusRowDelegate.h"

#include "monitor/cDeviceFilterProxy.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>
#include <QTextOption>
#include <QWidget>

cStatusRowDelegate::cStatusRowDelegate(QObject *parent) : QStyledItemDelegate(parent)
{}

cStatusRowDelegate::~cStatusRowDelegate() = default;

// A single line laid out as the common style lays out an item's text: no wrapping beyond the width,
// the item's alignment within it, the line at the top of the layout.
const QTextLayout *cStatusRowDelegate::laidOut(const QString &text, const QFont &itemFont, int width,
                                               Qt::Alignment alignment) const
{
    const TextKey key{text, width, int(alignment)};
    const auto found = texts.constFind(key);
    if (found != texts.cend())
        return found->get();
    if (texts.size() >= keptTexts)
        texts.clear();
    auto layout = std::make_shared<QTextLayout>(text, itemFont);
    QTextOption option;
    option.setWrapMode(QTextOption::ManualWrap);
    option.setTextDirection(Qt::LeftToRight);
    option.setAlignment(alignment);
    layout->setTextOption(option);
    // Keeps the shaped glyphs after endLayout(); without it every draw shapes the text again.
    layout->setCacheEnabled(true);
    layout->beginLayout();
    QTextLine line = layout->createLine();
    if (line.isValid()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, 0));
    }
    // A second line (a line break in the text) is left to the standard delegate.
    const bool single = line.isValid() && !layout->createLine().isValid() && line.naturalTextWidth() <= width;
    layout->endLayout();
    if (!single)
        layout.reset();
    texts.insert(key, layout);
    return layout.get();
}

// The view alternates the background by view row, so every row on top would change the colour of all
// rows below it. Rows of the status table take it from their message instead; where the two differ,
// the row background the view drew under the cell is drawn again before the cell.
QStyleOptionViewItem cStatusRowDelegate::anchored(QPainter *painter, const QStyleOptionViewItem &option,
                                                  const QModelIndex &index)
{
    const auto *proxy = qobject_cast<const cDeviceFilterProxy *>(index.model());
    const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
    if (!proxy || !view || !view->alternatingRowColors())
        return option;
    const bool alternate = proxy->alternate(index.row());
    if (option.features.testFlag(QStyleOptionViewItem::Alternate) == alternate)
        return option;
    QStyleOptionViewItem fixed = option;
    fixed.features.setFlag(QStyleOptionViewItem::Alternate, alternate);
    const QPalette::ColorGroup group = !(option.state & QStyle::State_Enabled) ? QPalette::Disabled
                                       : (option.state & QStyle::State_Active) ? QPalette::Normal
                                                                               : QPalette::Inactive;
    painter->fillRect(option.rect, option.palette.brush(group, QPalette::Base));
    view->style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &fixed, painter, view);
    return fixed;
}

void cStatusRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &given, const QModelIndex &index) const
{
    const QStyleOptionViewItem option = anchored(painter, given, index);
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget *widget = option.widget;
    QStyle *look = widget ? widget->style() : QApplication::style();
    // Only the plain case; the selected and the current cell are few.
    if (!widget || opt.direction != Qt::LeftToRight ||
        (opt.state & (QStyle::State_Selected | QStyle::State_HasFocus | QStyle::State_Editing)) ||
        opt.backgroundBrush.style() != Qt::NoBrush || !opt.icon.isNull() ||
        (opt.features & (QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDecoration))) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // A plain empty cell (most parameters) shows only the row background the view has drawn.
    if (opt.text.isEmpty())
        return;
    if (opt.font != font || look != style) {
        texts.clear();
        font = opt.font;
        style = look;
    }
    const int margin = look->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect textRect = opt.rect.adjusted(margin, 0, -margin, 0);
    const Qt::Alignment alignment = QStyle::visualAlignment(opt.direction, opt.displayAlignment);
    const QTextLayout *layout = laidOut(opt.text, opt.font, textRect.width(), alignment);
    if (!layout) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QPalette::ColorGroup group = opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    if (group == QPalette::Normal && !(opt.state & QStyle::State_Active))
        group = QPalette::Inactive;
    const QRect layoutRect =
        QStyle::alignedRect(Qt::LeftToRight, opt.displayAlignment, layout->boundingRect().size().toSize(), textRect);
    painter->save();
    painter->setClipRect(opt.rect);
    painter->setPen(opt.palette.color(group, QPalette::Text));
    layout->draw(painter, QPointF(textRect.x(), layoutRect.top()));
    painter->restore();
}
