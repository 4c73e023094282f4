#pragma once

#include "automation/cHomeAutomationSettings.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;

// The bridge to the building's automation: broker, login, TLS files, topics and what the automation
// may do. OK refuses values the bridge could not start with and says why; the dialog stays open.
class cHomeAutomationDialog final : public QDialog
{
    Q_OBJECT

public:
    explicit cHomeAutomationDialog(const cHomeAutomationSettings &settings, QWidget *parent = nullptr);

    // What the operator entered; the stored password stays unless a new one was typed.
    cHomeAutomationSettings settings() const;

public slots:
    void checkAndAccept();

private:
    cHomeAutomationSettings stored;
    QCheckBox *check_enabled = nullptr;
    QLineEdit *le_host = nullptr;
    QLineEdit *le_port = nullptr;
    QCheckBox *check_tls = nullptr;
    QLineEdit *le_caFile = nullptr;
    QLineEdit *le_certFile = nullptr;
    QLineEdit *le_keyFile = nullptr;
    QLineEdit *le_username = nullptr;
    QLineEdit *le_password = nullptr;
    QLineEdit *le_clientId = nullptr;
    QLineEdit *le_baseTopic = nullptr;
    QLineEdit *le_discoveryPrefix = nullptr;
    QCheckBox *check_discovery = nullptr;
    QCheckBox *check_allowDoorOpening = nullptr;
    QPushButton *pb_ok = nullptr;
    QPushButton *pb_cancel = nullptr;
};
