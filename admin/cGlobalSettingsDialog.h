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

    // A further group of settings below the others (kept by its own owner); the dialog grows to fit.
    void addSection(QWidget *section);

signals:
    void settingsChanged(QString ip, QString port, QString relay1, QString relay2, bool expert);

public slots:
    void changeSettings();
    void expertPass(bool expert);

private:
    QComboBox *cb_ip = nullptr;
    QLineEdit *le_port = nullptr;
    QLineEdit *le_relay1 = nullptr;
    QLineEdit *le_relay2 = nullptr;
    QCheckBox *check_expert = nullptr;
    QPushButton *pb_ok = nullptr;
    QPushButton *pb_cancel = nullptr;
    int sections = 3; // rows of the dialog's grid holding groups
};
