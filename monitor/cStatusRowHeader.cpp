#include "monitor/cStatusRowHeader.h"

#include <QEvent>

cStatusRowHeader::cStatusRowHeader(QWidget *parent) : QHeaderView(Qt::Vertical, parent)
{
    // As the table view sets up its own row header.
    setSectionsClickable(true);
    setHighlightSections(true);
}

bool cStatusRowHeader::isEmpty(int logicalIndex) const
{
    const QAbstractItemModel *source = model();
    return source && !source->headerData(logicalIndex, orientation(), Qt::DisplayRole).isValid() &&
           !source->headerData(logicalIndex, orientation(), Qt::DecorationRole).isValid() &&
           !source->headerData(logicalIndex, orientation(), Qt::SizeHintRole).isValid() &&
           !source->headerData(logicalIndex, orientation(), Qt::FontRole).isValid();
}

// The status model has no row header data at all; the first and the last section stand for the rest.
QSize cStatusRowHeader::sizeHint() const
{
    const int sections = count();
    if (sections == 0 || hiddenSectionCount() > 0 || !isEmpty(0) || !isEmpty(sections - 1))
        return QHeaderView::sizeHint();
    return sectionSizeFromContents(0);
}

QSize cStatusRowHeader::sectionSizeFromContents(int logicalIndex) const
{
    if (!isEmpty(logicalIndex))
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
