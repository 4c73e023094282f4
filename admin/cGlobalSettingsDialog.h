#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

// The settings of the whole program: local address and port, relay captions, expert mode.
class cGlobalSettingsDialog final : public QDialog
{
    Q_OBJECT

public:
    cGlobalSettingsDialog(const QString &ip, const QString &port, const QString &relay1, const QString &relay2,
                          bool expert, QWidget *parent = nullptr);

    // How many days the history is kept (0: all); shown until OK.
    void setHistoryDays(int days);
    int historyDays() const;
    // How many days the daily log files are kept (0: all, the default); shown until OK.
    void setLogDays(int days);
    int logDays() const;
    // A further group of settings below the others (kept by its own owner); the dialog grows to fit.
    void addSection(QWidget *section);

signals:
    void settingsChanged(QString ip, QString port, QString relay1, QString relay2, bool expert);
    // After settingsChanged, on OK.
    void historyDaysChanged(int days);
    void logDaysChanged(int days);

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
    QSpinBox *sb_historyDays = nullptr;
    QSpinBox *sb_logDays = nullptr;
    QPushButton *pb_ok = nullptr;
    QPushButton *pb_cancel = nullptr;
};
