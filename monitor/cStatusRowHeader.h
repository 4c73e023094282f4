#pragma once

#include <QHeaderView>
#include <QSize>

// The row headers of the status table. They carry no text, so every section has the size of an empty
// one; the standard header measures up to 200 sections with the font again after every inserted row,
// which was most of the cost of showing a table that is still filling.
class cStatusRowHeader final : public QHeaderView
{
    Q_OBJECT

public:
    explicit cStatusRowHeader(QWidget *parent = nullptr);

protected:
    QSize sectionSizeFromContents(int logicalIndex) const override;
    bool event(QEvent *event) override;

private:
    mutable QSize emptySection;
};
