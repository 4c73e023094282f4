#pragma once

#include <QSpinBox>

class QRegularExpressionValidator;

// One hexadecimal digit out of 1, 2, 3, 4, D and F, stepping round through those six.
class cLimitedHexSpinBox : public QSpinBox
{
    Q_OBJECT

public:
    explicit cLimitedHexSpinBox(QWidget *parent = nullptr);
    ~cLimitedHexSpinBox() override;

    void stepBy(int steps) override;

protected:
    QValidator::State validate(QString &input, int &pos) const override;
    int valueFromText(const QString &text) const override;
    QString textFromValue(int value) const override;

private:
    QRegularExpressionValidator *validator = nullptr;
};
