#pragma once

#include <QIntValidator>

// Digits of a value from 0 to the top only: unlike QIntValidator, a number above the top that has no
// more digits than the top (117 for 116) is refused while typing, not left as intermediate input.
class cCallIndexValidator final : public QIntValidator
{
    Q_OBJECT

public:
    cCallIndexValidator(int bottom, int top, QObject *parent) : QIntValidator(bottom, top, parent) {}

    State validate(QString &input, int &pos) const override
    {
        const State state = QIntValidator::validate(input, pos);
        if (state == Intermediate && !input.isEmpty()) {
            bool ok = false;
            const int value = input.toInt(&ok);
            if (ok && value > top())
                return Invalid;
        }
        return state;
    }
};
