#pragma once

#include <QSpinBox>

class QRegularExpressionValidator;

// One letter, upper or lower case (different values), stepping round A..Z, a..z.
class cAlphabetSpinBox : public QSpinBox
{
    Q_OBJECT

public:
    explicit cAlphabetSpinBox(QWidget *parent = nullptr);
    ~cAlphabetSpinBox() override;

    void stepBy(int steps) override;

protected:
    QValidator::State validate(QString &input, int &pos) const override;
    int valueFromText(const QString &text) const override;
    QString textFromValue(int value) const override;

private:
    QRegularExpressionValidator *validator = nullptr;
};
