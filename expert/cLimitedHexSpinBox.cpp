#include "expert/cLimitedHexSpinBox.h"

#include <QRegularExpression>
#include <QRegularExpressionValidator>

cLimitedHexSpinBox::cLimitedHexSpinBox(QWidget *parent)
    : QSpinBox(parent),
      validator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^[1-4DFdf]$")), this))
{
    setRange(1, 15);
    setWrapping(true);
    // The base class shows nothing until the value changes or the box is shown.
    setValue(minimum());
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
    // A wrapping QSpinBox would send a value outside a narrowed range to the far end; clamp it instead.
    setValue(qBound(minimum(), v, maximum()));
    selectAll();
}

int cLimitedHexSpinBox::valueFromText(const QString &text) const
{
    return qBound(minimum(), text.toInt(nullptr, 16), maximum());
}

QString cLimitedHexSpinBox::textFromValue(int value) const
{
    return QString::number(value, 16).toUpper();
}
