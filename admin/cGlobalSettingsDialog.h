#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

// The settings of the whole program: local address and port, relay captions, expert mode.
class cGlobalSettingsDialog final : public QDialog
{
    Q_OBJECT

public:
    cGlobalSettingsDialog(const QString &ip, const QString &port, const QString &relay1, const QString &relay2,
                          bool expert, QWidget *parent = nullptr);

signals:
    void settingsChanged(QString ip, QString port, QString relay1, QString relay2, bool expert);

public slots:
    void changeSettings();
    void expertPass(bool expert);

private:
    QComboBox *cb_ip = nullptr;
    QString storedIp; // kept when no interface is chosen
    QLineEdit *le_port = nullptr;
    QLineEdit *le_relay1 = nullptr;
    QLineEdit *le_relay2 = nullptr;
    QCheckBox *check_expert = nullptr;
    QPushButton *pb_ok = nullptr;
    QPushButton *pb_cancel = nullptr;
};
