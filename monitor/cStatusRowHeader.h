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

    // The standard header takes the largest of its first and last 100 sections, asking the model
    // for four header roles of each, after every inserted row; here they are all the empty one.
    QSize sizeHint() const override;

protected:
    QSize sectionSizeFromContents(int logicalIndex) const override;
    bool event(QEvent *event) override;

private:
    bool isEmpty(int logicalIndex) const;

    mutable QSize emptySection;
};
