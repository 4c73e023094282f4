#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;

// Asks for the user password; accepts the default password or the one stored as digest and salt.
class cLoginDialog final : public QDialog
{
    Q_OBJECT

public:
    cLoginDialog(const QString &defaultPassword, const QString &storedDigest, const QString &storedSalt,
                 QWidget *parent = nullptr);

    // Whether the accepted password was the installation's default one.
    bool usedDefaultPassword() const { return defaultUsed; }

signals:
    void loginAccepted();

public slots:
    void login();

private:
    QString defaultPassword;
    QString storedDigest;
    QString storedSalt;
    QLineEdit *le_password = nullptr;
    QPushButton *pb_ok = nullptr;
    QPushButton *pb_cancel = nullptr;
    bool defaultUsed = false;
};
