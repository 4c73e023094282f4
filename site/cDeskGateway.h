#pragma once

#include "automation/cMqttClient.h"
#include "site/DeskProtocol.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

class SIP_Device;
class cSite;
struct cEvent;

// The site for the desks on the broker, from the process that owns the devices: the site and every
// device's full state retained, the events, the status window's messages while a desk watches, and
// the desks' requests carried out through the site as its own buttons are. Nothing a desk sends
// reaches a device unchecked, and no passcode leaves this process.
class cDeskGateway final : public QObject
{
    Q_OBJECT

public:
    enum class State : quint8 { Off, Checking, Serving, Refused };
    // Requests of one desk answered per second at most; the rest is refused.
    static constexpr int requestsPerSecond = 50;
    static constexpr int historyPageLimit = 500;

    cDeskGateway(cSite *site, cMqttClient *client, QObject *parent = nullptr);
    ~cDeskGateway() override;

    // Serves on `baseTopic` from the next connection on (or at once when connected); `ownDesk`
    // names this process when it answers a ring itself.
    void apply(bool serve, const QString &baseTopic, bool allowExpert, const QString &ownDesk);
    // Takes the site off the broker (while connected) and serves no more.
    void stop();

    State state() const { return m_state; }
    bool isServing() const { return m_state == State::Serving; }
    QString instance() const { return m_instance; }
    // "Desks: serving on doorlinx", the refusal, or empty while off.
    QString statusText() const { return m_status; }
    // The desks announced now (topic level to what they said).
    QHash<QString, DeskProtocol::DeskInfo> desks() const { return m_desks; }
    // Status-window messages published since start, for the figures.
    int messagesPublished() const { return m_messagesPublished; }
    // While the gateway's own device dialogs are open the desks' list requests are refused: the
    // dialogs edit the list in place.
    void setListBusy(bool busy) { m_listBusy = busy; }

signals:
    void statusChanged(QString text);
    // Another gateway serves this base topic: this one gave up.
    void refused(QString text);
    // A desk changed the device list (stored and announced already): a window shows it anew.
    void deviceListEdited();

private:
    struct Device
    {
        QPointer<SIP_Device> device;
        QString id;
        int ring = 0;
        QString answeredAt; // the desk that took ring `ring`; empty while nobody has
        DeskProtocol::State published;
        bool sent = false;
        bool watched = false;
    };

    void setStatus(const QString &text);
    void connected();
    void messageArrived(const cMqttClient::Message &message);
    void finishCheck();
    void serve();
    void publishSite();
    void publishState(Device &entry, bool force = false);
    void setDevices(const QList<SIP_Device *> &devices);
    void eventOccurred(const cEvent &event, SIP_Device *device);
    void deskAnnounced(const QString &desk, const QByteArray &payload);
    void updateWatching();
    void request(const cMqttClient::Message &message, const QString &desk);
    DeskProtocol::Response carryOut(const DeskProtocol::Request &request, const QString &deskName);
    // Adding, editing and removing devices, and the expert frames, where [Desks] allowExpert lets desks.
    DeskProtocol::Response deviceListRequest(const DeskProtocol::Request &request, const QString &deskName);
    DeskProtocol::Response expertRequest(const DeskProtocol::Request &request, const QString &deskName);
    QJsonObject historyPage(const QJsonObject &query);
    QJsonObject callsPage(const QJsonObject &query);
    // What a row's detail must not show; empty for a device no longer listed.
    QString passcodeOf(const QString &ip) const;
    void respond(const cMqttClient::Message &message, const DeskProtocol::Response &response);
    Device *entryOf(const QString &id);

    cSite *m_site;
    cMqttClient *m_client;
    DeskProtocol::Topics m_topics;
    QString m_instance;
    QString m_ownDesk;
    bool m_enabled = false;
    bool m_allowExpert = false;
    bool m_listBusy = false;
    State m_state = State::Off;
    QString m_status;
    // What the check after connecting saw of another gateway.
    QString m_otherInstance;
    bool m_otherOnline = false;
    QList<Device> m_devices;
    QHash<QString, int> m_indexById; // topic id to m_devices
    QHash<QString, int> m_indexByIp; // address to m_devices
    QHash<QString, DeskProtocol::DeskInfo> m_desks;
    bool m_watchAll = false;
    QSet<QString> m_watchedIds;
    QHash<QString, QPair<qint64, int>> m_requestBudget; // desk -> second, count
    int m_messagesPublished = 0;
};
