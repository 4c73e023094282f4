#pragma once

#include <QSpinBox>

class QRegularExpressionValidator;

// One hexadecimal digit, shown in upper case, stepping round from F to 0 and back.
class cHexSpinBox : public QSpinBox
{
    Q_OBJECT

public:
    explicit cHexSpinBox(QWidget *parent = nullptr);
    ~cHexSpinBox() override;

    void stepBy(int steps) override;

protected:
    QValidator::State validate(QString &input, int &pos) const override;
    int valueFromText(const QString &text) const override;
    QString textFromValue(int value) const override;

private:
    QRegularExpressionValidator *validator = nullptr;
};
