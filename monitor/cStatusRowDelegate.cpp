#include "monitor/cStatusRowDelegate.h"

#include <QApplication>
#include <QPainter>
#include <QWidget>

cStatusRowDelegate::cStatusRowDelegate(QObject *parent) : QStyledItemDelegate(parent), cells(cacheKiB)
{}

void cStatusRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget *widget = option.widget;
    QStyle *look = widget ? widget->style() : QApplication::style();
    const QPalette::ColorGroup group = !(opt.state & QStyle::State_Enabled) ? QPalette::Disabled
                                       : opt.state & QStyle::State_Active   ? QPalette::Active
                                                                            : QPalette::Inactive;
    const QBrush base = opt.palette.brush(group, QPalette::Base);
    // Only what a kept pixmap reproduces exactly: an unscaled, unrotated cell on a plain background.
    // The selected and the current cell are few and drawn over what the view put under them.
    if ((opt.state & (QStyle::State_Selected | QStyle::State_HasFocus)) || !widget || opt.rect.isEmpty() || painter->deviceTransform().type() > QTransform::TxTranslate ||
        base.style() != Qt::SolidPattern || opt.palette.brush(group, QPalette::AlternateBase).style() != Qt::SolidPattern ||
        !opt.icon.isNull() || (opt.features & QStyleOptionViewItem::HasCheckIndicator) ||
        (opt.state & QStyle::State_Editing)) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const qreal deviceRatio = painter->device()->devicePixelRatio();
    if (opt.palette.cacheKey() != paletteKey || opt.font != font || look != style || deviceRatio != ratio) {
        cells.clear();
        paletteKey = opt.palette.cacheKey();
        font = opt.font;
        style = look;
        ratio = deviceRatio;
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
    // The cell as the view and the standard delegate paint it: the viewport's background, the row's
    // (alternating or selected) background the view puts under each cell, then the item itself.
    auto *pixmap = new QPixmap(opt.rect.size() * ratio);
    pixmap->setDevicePixelRatio(ratio);
    {
        QPainter cell(pixmap);
        cell.fillRect(QRect(QPoint(0, 0), opt.rect.size()), base);
        QStyleOptionViewItem local = option;
        local.rect.moveTopLeft(QPoint(0, 0));
        look->drawPrimitive(QStyle::PE_PanelItemViewRow, &local, &cell, widget);
        QStyledItemDelegate::paint(&cell, local, index);
    }
    painter->drawPixmap(opt.rect.topLeft(), *pixmap);
    const int cost = qMax(1, int(qint64(pixmap->width()) * pixmap->height() * pixmap->depth() / 8 / 1024));
    cells.insert(key, pixmap, cost);
}
