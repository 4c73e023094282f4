#include "expert/cLimitedHexSpinBox.h"

#include <QRegularExpression>
#include <QRegularExpressionValidator>

cLimitedHexSpinBox::cLimitedHexSpinBox(QWidget *parent)
    : QSpinBox(parent),
      validator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^[1-4DFdf]$")), this))
{
    setRange(1, 15);
    setWrapping(true);
}

cLimitedHexSpinBox::~cLimitedHexSpinBox() = default;

QValidator::State cLimitedHexSpinBox::validate(QString &input, int &pos) const
{
    return validator->validate(input, pos);
}

void cLimitedHexSpinBox::stepBy(int steps)
{
    // Only 1, 2, 3, 4, D and F exist; a step into a gap lands on the gap's edge in the step's direction.
    int v = value() + steps;
    if (v <= 0)
        v = 15;
    else if (v >= 5 && v <= 12)
        v = steps <= 0 ? 4 : 13;
    else if (v == 14)
        v = steps <= 0 ? 13 : 15;
    else if (v > 15)
        v = 1;
    setValue(v);
    selectAll();
}

int cLimitedHexSpinBox::valueFromText(const QString &text) const
{
    return text.toInt(nullptr, 16);
}

QString cLimitedHexSpinBox::textFromValue(int value) const
{
    return QString::number(value, 16).toUpper();
}
