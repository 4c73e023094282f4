#include "expert/cAlphabetSpinBox.h"

#include <QRegularExpression>
#include <QRegularExpressionValidator>

namespace {
constexpr int upperA = 'A';
constexpr int upperZ = 'Z';
constexpr int lowerA = 'a';
constexpr int lowerZ = 'z';
} // namespace

cAlphabetSpinBox::cAlphabetSpinBox(QWidget *parent)
    : QSpinBox(parent),
      validator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^[A-Za-z]$")), this))
{
    setRange(upperA, lowerZ);
    setWrapping(true);
    // The base class shows nothing until the value changes or the box is shown.
    setValue(minimum());
}

cAlphabetSpinBox::~cAlphabetSpinBox() = default;

QValidator::State cAlphabetSpinBox::validate(QString &input, int &pos) const
{
    return validator->validate(input, pos);
}

void cAlphabetSpinBox::stepBy(int steps)
{
    // The codes between Z and a are no letters: the ring goes A..Z, a..z and round again.
    int v = value() + steps;
    if (v < upperA)
        v = lowerZ;
    else if (v > upperZ && v < lowerA)
        v = steps <= 0 ? upperZ : lowerA;
    else if (v > lowerZ)
        v = upperA;
    // A wrapping QSpinBox would send a value outside a narrowed range to the far end; clamp it instead.
    setValue(qBound(minimum(), v, maximum()));
    selectAll();
}

int cAlphabetSpinBox::valueFromText(const QString &text) const
{
    // Only called for an accepted text, which is one letter; the guard keeps an empty one harmless.
    return text.isEmpty() ? value() : qBound(minimum(), int(text.at(0).unicode()), maximum());
}

QString cAlphabetSpinBox::textFromValue(int value) const
{
    return QString(QChar(char16_t(value)));
}
