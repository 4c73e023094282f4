#pragma once

#include "automation/HomeAutomationPayloads.h"
#include "automation/cHomeAutomationSettings.h"
#include "automation/cOutgoingQueue.h"
#include "events/cEvent.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

class QTimer;
class SIP_Device;
class cAlertHub;
class cMqttClient;

// The site's devices on MQTT for the building's automation: their availability, state and events
// out, the call and door commands in, and Home Assistant discovery. It runs on the caller's event
// loop and never blocks it: what the broker cannot take at once waits in a bounded queue.
class cHomeAutomationBridge final : public QObject
{
    Q_OBJECT

public:
    // Where a command carried out for the automation is said to come from, in the history.
    static constexpr char commandOrigin[] = "home automation";
    static constexpr int defaultQueueCapacity = 4096;
    // How long after connecting the retained discovery of an earlier run is looked at.
    static constexpr int leftoverWindowMs = 5000;
    // Home Assistant's "online" again within this time is the same restart: discovery goes out once.
    static constexpr int republishQuietMs = 1000;
    // The events of a broker outage kept for the next connection; beyond it the oldest go.
    static constexpr int outageCapacity = 100;

    // With a connection of its own, which apply() starts and stop() ends.
    explicit cHomeAutomationBridge(QObject *parent = nullptr);
    // On the process's one connection, which its owner starts with the status topic as its will:
    // apply() and stop() start and end only what the bridge says there.
    explicit cHomeAutomationBridge(cMqttClient *shared, QObject *parent = nullptr);
    ~cHomeAutomationBridge() override;

    // Starts over with these settings. Switched off, or with a value validate() refuses, the bridge
    // stays off and the status says why.
    void apply(const cHomeAutomationSettings &settings);
    // Says goodbye on the status topic and disconnects.
    void stop();

    // The ringing, blocked and missed state comes from here.
    void setAlertHub(cAlertHub *hub);
    void setQueueCapacity(int capacity);
    // While a gateway serves desks it publishes each device's full state and its events on the same
    // topics (a superset of the bridge's payloads): the bridge then leaves them to it.
    void setStateByGateway(bool gateway) { m_stateByGateway = gateway; }
    // Carries a command out (cSite::perform with commandOrigin): empty, or why it was refused.
    // Without one every command is refused.
    using Performer = std::function<QString(const QString &ip, cCallButton button)>;
    void setPerformer(Performer perform) { m_perform = std::move(perform); }

    // "Home automation: connected to HOST:PORT", the error, or empty while switched off.
    QString statusText() const { return m_status; }
    bool isConnected() const;
    int droppedEvents() const { return m_queue.droppedEvents(); }
    // Events of the outage now waiting for the broker, and those dropped for lack of room.
    int outageEvents() const { return int(m_outage.size()); }
    int droppedOutageEvents() const { return m_outageDropped; }
    int queuedMessages() const { return m_queue.size(); }

public slots:
    void setDevices(const QList<SIP_Device *> &devices);
    void eventOccurred(const cEvent &event, SIP_Device *device);
    // What a view shows of the device changed (cSite::deviceStateChanged): its state goes out.
    void deviceStateChanged(SIP_Device *device);

signals:
    void statusChanged(QString text);

private:
    void wire();
    void setStatus(const QString &text);
    void connected();
    void disconnected(const QString &reason, int retrySeconds);
    void messageReceived(const QString &topic, const QByteArray &payload, bool retained);
    void command(const QString &id, const QByteArray &payload, bool retained);
    void forgetDevice(const QString &id);
    void leftoverConfig(const QString &topic, const QByteArray &payload);
    void republishDiscovery();
    void keepForLater(const QString &id, const QByteArray &payload);
    void claimDeviceId(const QString &id, HomeAutomation::DeviceState *state);
    void publishAll();
    void forgetPublished();
    void publishState(SIP_Device *device, const QString &id);
    void publishDiscovery(const HomeAutomation::DeviceState &state);
    void push(const QString &topic, const QByteArray &payload, bool retained, cOutgoingQueue::Kind kind);
    void flush();
    SIP_Device *deviceById(const QString &id) const;
    void missedSeen();

    cHomeAutomationSettings m_settings;
    HomeAutomation::Topics m_topics;
    cMqttClient *m_client = nullptr;
    QTimer *m_leftoverTimer = nullptr;
    QTimer *m_republishTimer = nullptr;
    cOutgoingQueue m_queue{defaultQueueCapacity};
    QPointer<cAlertHub> m_hub;
    struct Tracked
    {
        QPointer<SIP_Device> device;
        QString id; // the topic level
    };
    QList<Tracked> m_tracked; // in list order
    QHash<QString, QPointer<SIP_Device>> m_byId;
    // What the broker was last given for each device this session.
    QHash<QString, HomeAutomation::DeviceState> m_published;
    QHash<QString, int> m_missed; // by address: rings missed that nobody has looked at
    // A reported device ID and the topic level of the device whose entities go by it, both ways.
    QHash<QString, QString> m_idHolder;
    QHash<QString, QString> m_heldId;
    // Events that happened while the broker was out of reach: topic level of the device, payload.
    QList<QPair<QString, QByteArray>> m_outage;
    QStringList m_legacyPatterns; // subscribed while the leftovers are looked at
    int m_outageDropped = 0;
    Performer m_perform;
    QString m_status;
    bool m_flushing = false;
    bool m_shared = false;
    bool m_active = false; // applied and switched on
    bool m_stateByGateway = false;
};
