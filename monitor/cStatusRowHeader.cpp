#include "monitor/cStatusRowHeader.h"

#include <QEvent>

cStatusRowHeader::cStatusRowHeader(QWidget *parent) : QHeaderView(Qt::Vertical, parent)
{
    // As the table view sets up its own row header.
    setSectionsClickable(true);
    setHighlightSections(true);
}

QSize cStatusRowHeader::sectionSizeFromContents(int logicalIndex) const
{
    const QAbstractItemModel *source = model();
    const bool empty = source && !source->headerData(logicalIndex, orientation(), Qt::DisplayRole).isValid() &&
                       !source->headerData(logicalIndex, orientation(), Qt::DecorationRole).isValid() &&
                       !source->headerData(logicalIndex, orientation(), Qt::SizeHintRole).isValid() &&
                       !source->headerData(logicalIndex, orientation(), Qt::FontRole).isValid();
    if (!empty)
        return QHeaderView::sectionSizeFromContents(logicalIndex);
    if (!emptySection.isValid())
        emptySection = QHeaderView::sectionSizeFromContents(logicalIndex);
    return emptySection;
}

bool cStatusRowHeader::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::StyleChange:
    case QEvent::PaletteChange:
        emptySection = QSize();
        break;
    default:
        break;
    }
    return QHeaderView::event(event);
}
