#include "expert/cHexSpinBox.h"

#include <QRegularExpression>
#include <QRegularExpressionValidator>

cHexSpinBox::cHexSpinBox(QWidget *parent)
    : QSpinBox(parent),
      validator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^[0-9A-Fa-f]$")), this))
{
    setRange(0, 15);
    setWrapping(true);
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
    setValue(v);
    selectAll();
}

int cHexSpinBox::valueFromText(const QString &text) const
{
    return text.toInt(nullptr, 16);
}

QString cHexSpinBox::textFromValue(int value) const
{
    return QString::number(value, 16).toUpper();
}
