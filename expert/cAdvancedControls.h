#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <utility>

#include "base/Ini.h"
#include "protocol/SIP_Device.h"
#include "widgets/cFormScale.h"

#include <memory>

class QCloseEvent;
class QComboBox;
class QFrame;
class QGroupBox;
class QPushButton;
class QSettings;
class QShortcut;
class QSpinBox;
class QTimer;
class cAlphabetSpinBox;
class cHexSpinBox;

// Sends hand-made relay, I/O, remote and command frames to one device.
class cAdvancedControls : public QWidget
{
    Q_OBJECT

public:
    explicit cAdvancedControls(QWidget *parent = nullptr);
    ~cAdvancedControls() override;
    // What the window writes when it goes, for a window that was never made: its stored position.
    static void storeUnmade(QSettings &settings);
    // On a desk the gateway builds the frames, with the passcode only it has: a click asks for one
    // with frameRequested instead of sending it.
    void setFramesAtGateway(bool atGateway) { framesAtGateway = atGateway; }

signals:
    void closed();
    void sendDatagram(QString deviceIp, quint16 devicePort, QString datagram);
    // A frame for the gateway to build: "remote" with three hex digits, "command" with a letter
    // and four.
    void frameRequested(QString deviceIp, QString kind, QString payload);

public slots:
    void deviceListUpdated(QList<SIP_Device *> deviceList);
    void expertMode(bool expert);
    void settingsChanged();

protected:
    void closeEvent(QCloseEvent *event) override;

private slots:
    void spinBoxUpdate(int value);
    void buttonPressed();
    void enableButtons();

private:
    void setupForm();
    // How much wider and taller than the drawn form this window is; the expert mode heights follow it.
    cFormScale scale;
    void readRelayCaptions();
    void setButtonsEnabled(bool enabled);
    QString frameFor(const QPushButton *button, const QString &localHex, const SIP_Device &device) const;
    // What the button sends after the sequence number: true and the command, or false and the
    // remote payload.
    std::pair<bool, QString> payloadFor(const QPushButton *button) const;
    bool framesAtGateway = false;

    QList<SIP_Device *> deviceList;
    Ini::SettingsFile settings;
    QShortcut *shortcut = nullptr;
    QTimer *lockTimer = nullptr; // the buttons' lock after a click

    QGroupBox *gb_device = nullptr;
    QComboBox *cb_device = nullptr;
    QGroupBox *gb_relays = nullptr;
    QPushButton *pb_relay1 = nullptr;
    QPushButton *pb_relay2 = nullptr;
    QPushButton *pb_io1 = nullptr;
    QPushButton *pb_io2 = nullptr;
    QSpinBox *sb_duration = nullptr;
    QFrame *fr_expertMode = nullptr;
    QGroupBox *gb_remote = nullptr;
    cHexSpinBox *sb_remSel = nullptr;
    cHexSpinBox *sb_remParam1 = nullptr;
    cHexSpinBox *sb_remParam2 = nullptr;
    QPushButton *pb_remSend = nullptr;
    QGroupBox *gb_command = nullptr;
    // value() is a character code here, 65 for "A", whereas the hex boxes give the digit itself,
    // 10 for "A".
    cAlphabetSpinBox *sb_cmdCmd = nullptr;
    cHexSpinBox *sb_cmdParam[4] = {};
    QPushButton *pb_cmdSend = nullptr;
};
