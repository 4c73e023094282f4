#pragma once

#include <QHash>
#include <QObject>
#include <QString>

#include "base/DeviceListStore.h"
#include "base/Ini.h"
#include "protocol/cEventKind.h"
#include "protocol/cWatchdog.h"

#include <memory>

class QSettings;
class QTimer;

// The client's picture of one door intercom and its only way of talking to it.
class SIP_Device : public QObject
{
    Q_OBJECT

public:
    // The connection state, as remCon() gives it.
    enum RemoteConnection : int {
        RemoteOffline = 0,     // nothing heard yet
        RemoteOnline = 1,      // heard, never reset or timed out
        RemoteTimedOut = 2,    // silent for watchdogMs
        RemoteReconnected = 3, // heard again after a reset or a timeout
    };
    // The call state, as devStat() gives it.
    enum DeviceStatus : int {
        SipUnregistered = 0,
        SipRegistered = 1,
        Calling = 2, // an outgoing call
        Ringing = 3, // an incoming call
        Connected = 4,
    };

    SIP_Device(const QString &name, const QString &ip, quint16 port, const QString &passcode, const QString &software,
               const QString &hardware, const QString &id);
    explicit SIP_Device(const DeviceRecord &record);
    ~SIP_Device() override;

    // The seven stored fields, as the device list keeps them.
    DeviceRecord record() const;

    QString name() const { return m_name; }
    QString ip() const { return m_ip; }
    // ip() as received datagrams name their sender (no leading zeros).
    QString replyIp() const { return m_replyIp; }
    quint16 port() const { return m_port; }
    QString passcode() const { return m_passcode; }
    QString software() const { return m_software; }
    QString hardware() const { return m_hardware; }
    QString id() const { return m_id; }
    QString callInfo() const { return m_callInfo; }
    QString ioInfo() const { return m_ioInfo; }
    quint16 sendSeqNr() const { return m_sendSeqNr; }
    quint16 seqNr() const { return m_seqNr; }
    quint16 resets() const { return m_resets; }
    quint16 timeouts() const { return m_timeouts; }
    bool isBlocked() const { return m_blocked; }
    bool relay1() const { return m_relay1; }
    bool relay2() const { return m_relay2; }
    int remCon() const { return m_remCon; }
    int devStat() const { return m_devStat; }
    bool sipRegistered() const { return m_sipRegistered; }
    bool logEnabled() const { return m_log; }
    bool isOffline() const { return m_offline; }
    bool watchdogArmed() const { return m_watchdog.armed; }
    // Milliseconds of silence left before the timeout; 0 when not armed.
    qint64 watchdogRemainingMs() const;

    void setName(const QString &name) { m_name = name; }
    void setIp(const QString &ip);
    void setPort(quint16 port) { m_port = port; }
    void setPasscode(const QString &passcode) { m_passcode = passcode; }
    void setSoftware(const QString &software) { m_software = software; }
    void setHardware(const QString &hardware) { m_hardware = hardware; }
    void setId(const QString &id) { m_id = id; }
    void setLogEnabled(bool enabled) { m_log = enabled; }
    void setOffline(bool offline) { m_offline = offline; }
    // The client's own address, which command frames carry; the site tells every device once, so no
    // device opens the configuration file for it. Until told, a device reads it from the file.
    void setLocalAddress(const QString &ip);
    void setBlocked(bool block);

    // Advances the send sequence number as after one transmission: 0, 1..255, 1, ...
    void incSendSeqNr();
    // Sends "102" as a remote frame and anything else as a command frame, repeated until acknowledged.
    // A command from outside the client's own windows names its `origin` ("home automation"): the
    // status window, the log and the history then say where it came from.
    void sendCommand(const QString &command, const QString &origin = QString());
    // Records a command that came from outside the main window (`what` its button key, `origin`
    // where it came from) as an event of its own.
    void noteCommandFrom(const QString &what, const QString &origin);
    // Drops the pending frame stored under `key`, if any.
    void acknowledge(const QString &key);

    // What a desk is told of a device the gateway owns: the device object of a desk shows this
    // instead of what datagrams would tell it.
    struct Mirror
    {
        int remCon = RemoteOffline;
        int devStat = SipUnregistered;
        bool relay1 = false;
        bool relay2 = false;
        bool blocked = false;
        QString callInfo = QStringLiteral("-");
        QString ioInfo = QStringLiteral("-");
        QString id;
        QString software;
        QString hardware;
        quint16 timeouts = 0;
        quint16 resets = 0;
    };
    void mirror(const Mirror &state);
    // An event or a status message the gateway's device had, as if this one had it.
    void mirrorEvent(cEventKind kind, const QString &detail) { emit deviceEvent(kind, detail); }
    void mirrorStatus(quint16 seqNr, const QString &status, const QString &param);

    // An origin naming a desk ("at Reception") reads as it is; any other one as "via <origin>".
    static QString originPhrase(const QString &origin);

    bool operator==(const SIP_Device &other) const { return m_ip == other.m_ip; }

    // An unacknowledged frame goes out at most four times, a second apart, then is reported.
    static constexpr int repeatIntervalMs = 1000;
    static constexpr int transmissionsPerFrame = 4;
    // Silence after which the device counts as timed out.
    static constexpr int watchdogMs = cWatchdog::silenceMs;

signals:
    void statusUpdate(QString name, QString ip, quint16 seqNr, QString status, QString param);
    void logMessage(QString name, QString ip, quint16 seqNr, QString status, QString param);
    void sendDatagram(QString ip, quint16 port, QString datagram);
    // Something worth keeping happened (a ring, a call, a door, a timeout); emitted whatever the
    // offline and log flags say, and never for keep-alives.
    void deviceEvent(cEventKind kind, QString detail);
    // The operator blocked or unblocked the device.
    void blockedChanged(bool blocked);
    // What a view shows of the device (connection, call state, relays, I/O, identification, the
    // counters, the block) changed: by a datagram, a relay or I/O timer, the watchdog or setBlocked.
    void stateChanged();

public slots:
    void getDatagram(QString ip, quint16 port, QString datagram);

private slots:
    // Checks the time of the last datagram; calls timedOut() if the device has been silent long enough.
    void watchdogExpired();
    void timedOut();
    void turnOffRelay1();
    void turnOffRelay2();
    void ioOff();

private:
    // The timer in `timer`, made on first use, that calls `off` when it runs out.
    QTimer *timerOnUse(QTimer *&timer, const char *name, void (SIP_Device::*off)());
    QTimer *relayTimer(int relay); // relay 1 or 2

protected:
    // Notes that statusUpdate got a receiver. A headless site never connects one, and with a
    // thousand devices the signal's connection data are rarely in the cache when a datagram asks.
    void connectNotify(const QMetaMethod &signal) override;

private:
    // One unacknowledged frame; it repeats itself on its own timer.
    struct PendingFrame
    {
        QTimer *timer = nullptr;
        int transmissions = 0;
        bool remote = false;
    };

    QSettings &settings() const;
    void resend(const QString &key);
    bool dropPending(const QString &key);
    void transmit(const QString &frame);
    QString localAddressHex();
    QString commandFrame(const QString &addressHex, QStringView command, bool upperCaseSeqNr) const;
    QString masked(QString text) const;

    // What stateChanged() is about.
    struct Shown
    {
        QString callInfo, ioInfo, software, hardware, id;
        quint16 resets = 0;
        quint16 timeouts = 0;
        RemoteConnection remCon = RemoteOffline;
        DeviceStatus devStat = SipUnregistered;
        bool relay1 = false;
        bool relay2 = false;
        bool operator==(const Shown &o) const
        {
            return remCon == o.remCon && devStat == o.devStat && relay1 == o.relay1 && relay2 == o.relay2 &&
                   resets == o.resets && timeouts == o.timeouts && callInfo == o.callInfo && ioInfo == o.ioInfo &&
                   software == o.software && hardware == o.hardware && id == o.id;
        }
        bool operator!=(const Shown &o) const { return !(*this == o); }
    };
    Shown shown() const;

    void restartWatchdog();
    void report(const QString &status, const QString &param);

    // `raw` as the device sent it, `parameter` with the passcode masked.
    void interpret(int code, const QString &raw, const QString &parameter, QString &status, QString &param);
    void callEnded();
    void remoteAcknowledge(const QString &parameter);
    void identificationReply(const QString &parameter, QString &status, QString &param);
    void sipRegistration(const QString &parameter, QString &status, QString &param);
    QString ioStatus(const QString &parameter);
    // Sets relay 1 or 2 and its timer for an I/O event; returns the relay's caption.
    QString switchRelay(int relay, int value);
    QString relayCaption(int relay) const;
    void reset();
    void noteClientCommand(const QString &command, const QString &origin);
    // Reports the end of a call or ring that was in `previousDevStat`, showing `info`.
    void callLeft(DeviceStatus previousDevStat, const QString &info);
    // A blocked device changes nothing, but a visitor at its door still leaves a trace.
    void noteBlockedFrame(const QString &datagram);

    QString m_name;
    QString m_ip;
    QString m_replyIp; // m_ip as the sender of a reply is named
    QString m_passcode;
    QString m_localAddressHex; // see setLocalAddress()
    QString m_software;
    QString m_hardware;
    QString m_id;
    QString m_callInfo = QStringLiteral("-");
    QString m_ioInfo = QStringLiteral("-");
    quint16 m_port = 0;
    quint16 m_sendSeqNr = 0;
    quint16 m_seqNr = 256;
    quint16 m_resets = 0;
    quint16 m_timeouts = 0;
    quint16 m_identStep = 0;
    bool m_blocked = false;
    bool m_log = false;
    bool m_offline = false;
    bool m_statusReceived = false; // statusUpdate has had a receiver; kept when it goes
    bool m_relay1 = false;
    bool m_relay2 = false;
    bool m_sipRegistered = false;
    bool m_ringRefused = false;
    bool m_ringAnswered = false;
    QString m_blockedCaller;       // what the device showed for that ring
    bool m_blockedRinging = false; // a ring seen while blocked, until the device reports it over
    RemoteConnection m_remCon = RemoteOffline;
    DeviceStatus m_devStat = SipUnregistered;
    mutable Ini::SettingsFile m_settings; // see settings()
    QTimer *m_relay1Timer = nullptr;
    QTimer *m_relay2Timer = nullptr;
    QTimer *m_ioTimer = nullptr;
    QHash<QString, PendingFrame> m_pending;
    cWatchdog::Entry m_watchdog;
};
