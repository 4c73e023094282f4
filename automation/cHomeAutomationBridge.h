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
    // A device's state goes out at most this often.
    static constexpr int stateIntervalMs = 250;
    static constexpr int defaultQueueCapacity = 4096;
    // How long after connecting the retained discovery of an earlier run is looked at.
    static constexpr int leftoverWindowMs = 5000;
    // Home Assistant's "online" again within this time is the same restart: discovery goes out once.
    static constexpr int republishQuietMs = 1000;
    // The events of a broker outage kept for the next connection; beyond it the oldest go.
    static constexpr int outageCapacity = 100;

    explicit cHomeAutomationBridge(QObject *parent = nullptr);
    ~cHomeAutomationBridge() override;

    // Starts over with these settings. Switched off, or with a value validate() refuses, the bridge
    // stays off and the status says why.
    void apply(const cHomeAutomationSettings &settings);
    // Says goodbye on the status topic and disconnects.
    void stop();

    // The ringing, blocked and missed state comes from here.
    void setAlertHub(cAlertHub *hub);
    void setQueueCapacity(int capacity);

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

signals:
    void statusChanged(QString text);

private:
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
    void sweep();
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
    QTimer *m_sweepTimer = nullptr;
    QTimer *m_leftoverTimer = nullptr;
    QTimer *m_republishTimer = nullptr;
    cOutgoingQueue m_queue{defaultQueueCapacity};
    QPointer<cAlertHub> m_hub;
    // What the sweep last saw of a device, in the raw: only a change of it builds the state anew.
    struct Seen
    {
        int remCon = -1;
        int devStat = -1;
        int timeouts = 0;
        int resets = 0;
        int missed = 0;
        bool relay1 = false;
        bool relay2 = false;
        bool blocked = false;
        QString name, deviceId, callInfo, hardware, software;
        bool operator==(const Seen &other) const;
    };
    struct Tracked
    {
        QPointer<SIP_Device> device;
        QString id; // the topic level
        Seen seen;
        bool checked = false;
    };
    QList<Tracked> m_tracked; // in list order
    QHash<QString, QPointer<SIP_Device>> m_byId;
    // What the broker was last given for each device this session, and when.
    QHash<QString, HomeAutomation::DeviceState> m_published;
    QHash<QString, qint64> m_publishedAt;
    QHash<QString, int> m_missed; // by address: rings missed that nobody has looked at
    // A reported device ID and the topic level of the device whose entities go by it, both ways.
    QHash<QString, QString> m_idHolder;
    QHash<QString, QString> m_heldId;
    QString m_status;
    bool m_flushing = false;
    // Events that happened while the broker was out of reach: topic level of the device, payload.
    QList<QPair<QString, QByteArray>> m_outage;
    QStringList m_legacyPatterns; // subscribed while the leftovers are looked at
    int m_outageDropped = 0;
};
