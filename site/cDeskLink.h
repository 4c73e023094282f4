#pragma once

#include "alerts/AlertLogic.h"
#include "automation/cHomeAutomationSettings.h"
#include "automation/cMqttClient.h"
#include "site/DeskProtocol.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QTimer;
class SIP_Device;
class cSite;

// A desk's side of the site: the gateway's devices mirrored into the site's device objects from
// the retained site and states, its events and messages replayed into them, and every command a
// request to the gateway, which decides. The site's views see the same devices, signals and calls
// as on a site that owns its devices.
class cDeskLink final : public QObject
{
    Q_OBJECT

public:
    enum class State : quint8 { Off, BrokerOffline, GatewayOffline, Online };
    // A request the gateway has not answered by then is given up.
    static constexpr int requestTimeoutMs = 5000;

    cDeskLink(cSite *site, cMqttClient *client, QObject *parent = nullptr);
    // Takes the desk's announcement off the broker and disconnects.
    ~cDeskLink() override;

    void apply(const cHomeAutomationSettings &connection, const QString &deskName);

    State state() const { return m_state; }
    bool isOnline() const { return m_state == State::Online; }
    QString deskName() const { return m_deskName; }
    // "Site offline: the gateway is not connected", the broker's trouble, or empty while online.
    QString statusText() const { return m_status; }
    const DeskProtocol::Site &site() const { return m_site_; }

    // Commands, sent as requests: empty, or why none could be sent. The gateway's refusal comes
    // later, as cSite::requestRefused.
    QString perform(const QString &ip, cCallButton button, uint callIndex = 0);
    bool setBlocked(const QString &ip, bool blocked);
    // The status window shows these devices' messages ("*" all); empty while it is closed.
    void setWatching(const QStringList &ips);
    // A page of the gateway's history; `done` gets the response (not ok when it failed).
    using Answer = std::function<void(const DeskProtocol::Response &)>;
    bool requestHistory(const QJsonObject &query, const Answer &done);
    // A page of the gateway's calls, the same way.
    bool requestCalls(const QJsonObject &query, const Answer &done);
    // Where the gateway lets desks ([Desks] allowExpert, announced in the site): the device list
    // and the expert frames, as requests; the gateway checks them as its own dialogs do. The
    // passcode typed here goes to the gateway and never comes back; an edit without one keeps it.
    bool mayManage() const { return m_site_.allowExpert; }
    bool addDevice(const DeviceRecord &record);
    bool editDevice(const QString &ip, const QString &name, quint16 port, const std::optional<QString> &passcode);
    bool removeDevice(const QString &ip);
    // "remote" with three hex digits, "command" with a letter and four.
    bool sendFrame(const QString &ip, const QString &kind, const QString &payload);

signals:
    void statusChanged(QString text);
    // The site's allow_expert changed: the device list and expert frames are (not) the desks' too.
    void managingChanged(bool allowed);

private:
    struct Pending
    {
        QString ip;
        Answer done;
        qint64 deadline = 0;
    };

    void setState(State state, const QString &text);
    void connected();
    void disconnected(const QString &reason, int retrySeconds);
    void messageArrived(const cMqttClient::Message &message);
    void siteArrived(const QByteArray &payload);
    void stateArrived(const QString &id, const QByteArray &payload);
    void eventArrived(const QString &id, const QByteArray &payload);
    void messageOfDevice(const QString &id, const QByteArray &payload);
    void gatewayChanged();
    void announce();
    void missedChanged(const QString &ip, int count);
    bool send(DeskProtocol::Request request, const QString &ip, const Answer &done = {});
    void expire();
    SIP_Device *deviceOf(const QString &id) const;
    QString idOf(const QString &ip) const;

    cSite *m_site;
    cMqttClient *m_client;
    DeskProtocol::Topics m_topics;
    QString m_deskName;
    QString m_deskLevel; // the desk's topic level
    State m_state = State::Off;
    QString m_status;
    DeskProtocol::Site m_site_;
    bool m_siteKnown = false;
    bool m_gatewayOnline = false;
    QHash<QString, DeskProtocol::State> m_states; // by topic id
    QHash<QString, SIP_Device *> m_byId;          // the site's devices by topic id
    QHash<QString, int> m_elsewhere;              // topic id -> the ring answered at another desk
    QStringList m_watching;
    QHash<QByteArray, Pending> m_pending;
    quint64 m_nextRequest = 1;
    QTimer *m_expiry = nullptr;
};
