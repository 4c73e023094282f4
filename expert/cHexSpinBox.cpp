#include "expert/cHexSpinBox.h"

#include <QRegularExpression>
#include <QRegularExpressionValidator>

cHexSpinBox::cHexSpinBox(QWidget *parent)
    : QSpinBox(parent),
      validator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^[0-9A-Fa-f]$")), this))
{
    setRange(0, 15);
    setWrapping(true);
    // The base class shows nothing until the value changes or the box is shown.
    setValue(minimum());
}

cHexSpinBox::~cHexSpinBox() = default;

QValidator::State cHexSpinBox::validate(QString &input, int &pos) const
{
    return validator->validate(input, pos);
}

void cHexSpinBox::stepBy(int steps)
{
    // The ring is the class's own 0..F; a narrowed range only shows through setValue's clamping.
    int v = value() + steps;
    if (v < 0)
        v = 15;
    else if (v > 15)
        v = 0;
    // A wrapping QSpinBox would send a value outside a narrowed range to the far end; clamp it instead.
    setValue(qBound(minimum(), v, maximum()));
    selectAll();
}

int cHexSpinBox::valueFromText(const QString &text) const
{
    // A digit below a narrowed range means its minimum, not (as wrapping would have it) its maximum.
    return qBound(minimum(), text.toInt(nullptr, 16), maximum());
}

QString cHexSpinBox::textFromValue(int value) const
{
    return QString::number(value, 16).toUpper();
}
