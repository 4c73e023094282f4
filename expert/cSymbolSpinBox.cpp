#include "expert/cSymbolSpinBox.h"

#include <QRegularExpression>
#include <QRegularExpressionValidator>

#include <algorithm>

cSymbolSpinBox::cSymbolSpinBox(const QString &symbols, Value meaning, QWidget *parent)
    : QSpinBox(parent), m_meaning(meaning)
{
    QString accepted;
    for (const QChar symbol : symbols) {
        m_values << (meaning == Value::HexDigit ? QString(symbol).toInt(nullptr, 16) : int(symbol.unicode()));
        accepted += QRegularExpression::escape(QString(symbol));
        // A hexadecimal digit may be typed in lower case; a letter's case is a value of its own.
        if (meaning == Value::HexDigit && symbol.isLetter())
            accepted += symbol.toLower();
    }
    m_validator = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^[%1]$").arg(accepted)), this);
    setRange(m_values.first(), m_values.last());
    setWrapping(true);
    // The base class shows nothing until the value changes or the box is shown.
    setValue(minimum());
}

cSymbolSpinBox::~cSymbolSpinBox() = default;

QValidator::State cSymbolSpinBox::validate(QString &input, int &pos) const
{
    return m_validator->validate(input, pos);
}

void cSymbolSpinBox::stepBy(int steps)
{
    int v = value() + steps;
    if (v < m_values.first()) {
        v = m_values.last();
    } else if (v > m_values.last()) {
        v = m_values.first();
    } else if (!m_values.contains(v)) {
        const auto above = std::lower_bound(m_values.cbegin(), m_values.cend(), v);
        v = steps > 0 ? *above : *(above - 1);
    }
    // A wrapping QSpinBox would send a value outside a narrowed range to the far end; clamp it instead.
    setValue(qBound(minimum(), v, maximum()));
    selectAll();
}

int cSymbolSpinBox::valueFromText(const QString &text) const
{
    if (m_meaning == Value::HexDigit)
        // A digit below a narrowed range means its minimum, not (as wrapping would have it) its maximum.
        return qBound(minimum(), text.toInt(nullptr, 16), maximum());
    // Only called for an accepted text, which is one symbol; the guard keeps an empty one harmless.
    return text.isEmpty() ? value() : qBound(minimum(), int(text.at(0).unicode()), maximum());
}

QString cSymbolSpinBox::textFromValue(int value) const
{
    return m_meaning == Value::HexDigit ? QString::number(value, 16).toUpper() : QString(QChar(char16_t(value)));
}
