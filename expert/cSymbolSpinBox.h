#pragma once

#include <QList>
#include <QSpinBox>
#include <QString>

class QRegularExpressionValidator;

// A spin box over one symbol at a time out of an ordered set, stepping round through it: past the
// last symbol comes the first and back; a step into a gap of the set lands on the next symbol in the
// step's direction. A narrowed range only shows through setValue's clamping.
class cSymbolSpinBox : public QSpinBox
{
    Q_OBJECT

public:
    // What a symbol's value is: its hexadecimal digit (typed in either case), or its character code.
    enum class Value : quint8 { HexDigit, CharCode };

    ~cSymbolSpinBox() override;
    void stepBy(int steps) override;

protected:
    // `symbols` in ascending order of their values.
    cSymbolSpinBox(const QString &symbols, Value meaning, QWidget *parent);

    QValidator::State validate(QString &input, int &pos) const override;
    int valueFromText(const QString &text) const override;
    QString textFromValue(int value) const override;

private:
    QList<int> m_values; // ascending
    Value m_meaning;
    QRegularExpressionValidator *m_validator = nullptr;
};
