#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;

// Guards switching expert mode on: accepted only with the expert password.
class cExpertPassDialog final : public QDialog
{
    Q_OBJECT

public:
    explicit cExpertPassDialog(QWidget *parent = nullptr);

public slots:
    void checkPass();

private:
    QString expertPassword;
    QLineEdit *le_password = nullptr;
    QPushButton *pb_ok = nullptr;
    QPushButton *pb_cancel = nullptr;
};
