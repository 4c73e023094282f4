#include "monitor/cStatusRowDelegate.h"

#include <QApplication>
#include <QPainter>
#include <QTextOption>
#include <QWidget>

cStatusRowDelegate::cStatusRowDelegate(QObject *parent) : QStyledItemDelegate(parent), cells(keptCellsKiB)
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

void cStatusRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget *widget = option.widget;
    QStyle *look = widget ? widget->style() : QApplication::style();
    // Only the plain case; the selected and the current cell are few.
    if (!widget || opt.text.isEmpty() || opt.direction != Qt::LeftToRight ||
        (opt.state & (QStyle::State_Selected | QStyle::State_HasFocus | QStyle::State_Editing)) ||
        opt.backgroundBrush.style() != Qt::NoBrush || !opt.icon.isNull() ||
        (opt.features & (QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDecoration))) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const QPalette::ColorGroup rowGroup = !(opt.state & QStyle::State_Enabled) ? QPalette::Disabled
                                          : opt.state & QStyle::State_Active   ? QPalette::Active
                                                                               : QPalette::Inactive;
    const QBrush base = opt.palette.brush(rowGroup, QPalette::Base);
    const qreal deviceRatio = painter->device()->devicePixelRatio();
    if (opt.font != font || look != style || opt.palette.cacheKey() != paletteKey || deviceRatio != ratio) {
        texts.clear();
        cells.clear();
        font = opt.font;
        style = look;
        paletteKey = opt.palette.cacheKey();
        ratio = deviceRatio;
    }
    const int margin = look->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect textRect = opt.rect.adjusted(margin, 0, -margin, 0);
    const Qt::Alignment alignment = QStyle::visualAlignment(opt.direction, opt.displayAlignment);
    const QTextLayout *layout = laidOut(opt.text, opt.font, textRect.width(), alignment);
    if (!layout) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const bool opaque = base.style() == Qt::SolidPattern &&
                        opt.palette.brush(rowGroup, QPalette::AlternateBase).style() == Qt::SolidPattern &&
                        painter->deviceTransform().type() <= QTransform::TxTranslate;
    if (!opaque) {
        drawText(painter, opt, *layout, textRect);
        return;
    }
    // Size, features, alignment and elision packed; the state beside them.
    const CellKey key{opt.text,
                      quint64(quint16(opt.rect.width())) | quint64(quint16(opt.rect.height())) << 16 |
                          quint64(uint(opt.features) & 0xFF) << 32 | quint64(uint(opt.displayAlignment) & 0xFFFF) << 40 |
                          quint64(uint(opt.textElideMode) & 0xFF) << 56,
                      quint32(uint(opt.state))};
    if (const QPixmap *kept = cells.object(key)) {
        painter->drawPixmap(opt.rect.topLeft(), *kept);
        return;
    }
    // The cell as the view paints it: the viewport's background, the row's (alternating) background
    // the view puts under each cell, then the text.
    auto *pixmap = new QPixmap(opt.rect.size() * ratio);
    pixmap->setDevicePixelRatio(ratio);
    {
        QPainter cell(pixmap);
        cell.fillRect(QRect(QPoint(0, 0), opt.rect.size()), base);
        QStyleOptionViewItem local = opt;
        local.rect.moveTopLeft(QPoint(0, 0));
        look->drawPrimitive(QStyle::PE_PanelItemViewRow, &local, &cell, widget);
        drawText(&cell, local, *layout, textRect.translated(-opt.rect.topLeft()));
    }
    painter->drawPixmap(opt.rect.topLeft(), *pixmap);
    cells.insert(key, pixmap, qMax(1, int(qint64(pixmap->width()) * pixmap->height() * pixmap->depth() / 8 / 1024)));
}

// The text of a plain cell, placed as the common style places an item's text.
void cStatusRowDelegate::drawText(QPainter *painter, const QStyleOptionViewItem &opt, const QTextLayout &layout,
                                  QRect textRect) const
{
    QPalette::ColorGroup group = opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    if (group == QPalette::Normal && !(opt.state & QStyle::State_Active))
        group = QPalette::Inactive;
    const QRect layoutRect =
        QStyle::alignedRect(Qt::LeftToRight, opt.displayAlignment, layout.boundingRect().size().toSize(), textRect);
    painter->save();
    painter->setClipRect(opt.rect);
    painter->setPen(opt.palette.color(group, QPalette::Text));
    layout.draw(painter, QPointF(textRect.x(), layoutRect.top()));
    painter->restore();
}
