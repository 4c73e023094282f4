#pragma once

#include "alerts/AlertLogic.h"
#include "base/DeviceListStore.h"
#include "base/Ini.h"
#include "events/cEvent.h"
#include "protocol/SIP_Device.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QSettings;
class cAlertHub;
class cEventStream;
class cDeskGateway;
class cDeskLink;
class cHomeAutomationBridge;
class cMqttClient;
class cHistoryStore;
class cLogger;
class cRetention;
class cUdpHandler;

// The site: every device of Doorlinx.ini and everything that talks to them, without a widget. It
// loads and stores the device list, owns the devices and their routes, the UDP endpoint, the
// logger, the event stream, the history with its retention and the alert state. The main window
// shows and edits it; a headless run and the benchmarks drive it alone.
class cSite final : public QObject
{
    Q_OBJECT

public:
    // The standing problems a view may show, one text per cause (empty: none).
    enum Notice : quint8 { Bind, Send, ConfigFile, Save };
    static constexpr int noticeCount = Save + 1;

    // The `origin` of a command given in the window itself.
    static constexpr char windowOrigin[] = "window";

    explicit cSite(QObject *parent = nullptr);
    // Stores the device list and the settings, then deletes the devices.
    ~cSite() override;

    enum class History { OpenNow, OpenLater };
    // Checks Doorlinx.ini, binds the endpoint, opens the history and loads the device list. Views
    // connect to the signals first; the list is announced by the first updateDeviceList(). With
    // OpenLater the history keeps the events until openHistory() (a window opens it once it is
    // drawn: the file and its check need not delay the first frame).
    void start(History history = History::OpenNow);
    // Before start(): a stored local address that this machine does not have (yet) is kept and the
    // bind fails, instead of moving to another address. A headless service started before the
    // network is up must not lose the configured address; it stops and is started again.
    void keepStoredAddress() { m_keepStoredAddress = true; }
    // Opens History.db and starts its clean-up, once; asking for history() does it too.
    void openHistory();

    // The settings object on Doorlinx.ini; may be replaced by save(), so take it afresh each time.
    QSettings &settings() const { return *m_settings; }

    // The devices in list order.
    const QList<SIP_Device *> &devices() const { return m_devices; }
    // The list itself, for the dialogs that edit it in place; call updateDeviceList() afterwards.
    QList<SIP_Device *> *editableDevices() { return &m_devices; }
    // The listed device of this address as the list spells it, or null.
    SIP_Device *device(const QString &ip) const;

    cUdpHandler *endpoint() const { return m_endpoint.get(); }
    // Null on a desk.
    cLogger *logger() const { return m_logger.get(); }
    // Every device event (rings, calls, doors, timeouts) of the current list.
    cEventStream *events() const { return m_events.get(); }
    // The events kept in History.db; not open when the file could not be used.
    cHistoryStore *history()
    {
        openHistory();
        return m_history.get();
    }
    cRetention *retention() const { return m_retention.get(); }
    // Which devices ring, are offline, the rings missed since last seen.
    cAlertHub *alerts() const { return m_alerts.get(); }
    // The devices on MQTT for the building's automation: started by start() from the group
    // "HomeAutomation", off unless switched on there.
    cHomeAutomationBridge *homeAutomation() const { return m_automation.get(); }
    // Serving desks over the broker ([Desks] serve), off unless switched on there.
    cDeskGateway *gateway() const { return m_gateway.get(); }
    // While this site is a desk ([Site] source=broker): its link to the gateway; else null.
    cDeskLink *desk() const { return m_desk.get(); }
    bool isDesk() const { return m_desk != nullptr; }
    // The process's one broker connection, shared by the bridge, the gateway and a desk.
    cMqttClient *broker() const { return m_broker.get(); }
    // This place's name among the desks: [Site] deskName, or the host name.
    QString deskName() const;
    // (Re)starts what goes over the broker from the settings as stored: the bridge, the gateway or
    // the desk, on one connection.
    void applyBroker();

    QString notice(Notice cause) const { return m_notices[cause]; }
    // The last problem() said, for a view that connects after start().
    QString lastProblem() const { return m_lastProblem; }

    // Rebuilds the routes and the devices' connections to the endpoint and the logger, stores the
    // list and announces it. Deletes nothing: removed devices are the caller's to delete.
    void updateDeviceList();

    // What perform() did: nothing, and why, or the command went to the device.
    struct Outcome
    {
        QString refusal; // "unknown device", DeviceRules::commandRefusal's reasons; empty when sent
        bool sent() const { return refusal.isEmpty(); }
        explicit operator bool() const { return sent(); }
    };
    // The one way a call button reaches a device, whoever presses it (the window, a notification,
    // the tray, the overview, the automation, a desk): on the device of `ip` whatever a view has
    // selected, and only when DeviceRules::commandRefusal allows it for the device's state. Call
    // dials `callIndex` (0: the Central Call). A command from elsewhere than the window is recorded
    // with `origin`.
    Outcome perform(const QString &ip, cCallButton button, const QString &origin, uint callIndex = 0);
    // Blocks or unblocks the device ("Disable Remote Connection").
    void setBlocked(const QString &ip, bool blocked, const QString &origin);

    // Stores this address and port (a number the dialogs checked) and binds the endpoint to them.
    void setClientAddress(const QString &ip, const QString &port);
    // The days History.db keeps; stored.
    void setHistoryDays(int days);
    // The days the daily log files in Logs/ are kept (0: all, the default); stored.
    void setLogDays(int days);

    // Writes Doorlinx.ini; false (and the Save notice) when that failed.
    bool save();

signals:
    // The list changed (load, edit); the devices listed are valid until the next announcement.
    void deviceListChanged(QList<SIP_Device *> devices);
    // What a view shows of this device (connection, call state, relays, I/O, identification, block)
    // changed, or it had an event: once per device and turn of the event loop, after the turn.
    void deviceStateChanged(SIP_Device *device);
    // A device event, as the history stores it; `device` is valid during the call.
    void eventOccurred(const cEvent &event, SIP_Device *device);
    void noticeChanged(cSite::Notice cause, QString text);
    // A passing problem (the history could not be used, ...).
    void problem(QString message);
    // The gateway's answer to a desk's request, or the desk's own refusal (a desk only).
    void requestRefused(QString ip, QString reason);
    // Another desk answered this device's ring (a desk only): "Answered at Reception".
    void answeredElsewhere(QString ip, QString where);

private:
    void checkConfigFile();
    bool writeSettings();
    void setupNetwork();
    void showBindResult();
    void setupHistory();
    void loadDeviceList();
    friend class cDeskLink;
    // A desk's devices: made from the gateway's site, replacing the previous ones.
    void mirrorDevices(const QList<DeviceRecord> &records);
    void routeDatagram(const QString &ip, quint16 port, const QString &datagram);
    void noteChanged(SIP_Device *device);
    void announceChanges();
    void setNotice(Notice cause, const QString &text);

    Ini::SettingsFile m_settings;
    QString m_passcodeKey;
    std::unique_ptr<cUdpHandler> m_endpoint;
    // The client address the devices put in their command frames.
    QString m_clientIp;
    std::unique_ptr<cLogger> m_logger;
    std::unique_ptr<cEventStream> m_events;
    std::unique_ptr<cHistoryStore> m_history;
    std::unique_ptr<cRetention> m_retention;
    std::unique_ptr<cAlertHub> m_alerts;
    std::unique_ptr<cMqttClient> m_broker;
    std::unique_ptr<cHomeAutomationBridge> m_automation;
    std::unique_ptr<cDeskGateway> m_gateway;
    std::unique_ptr<cDeskLink> m_desk;
    QList<SIP_Device *> m_devices;
    // From a device's address as replies name it (decimal, no leading zeros) to the devices of it.
    QHash<QString, QList<SIP_Device *>> m_routes;
    QSet<const SIP_Device *> m_listed;
    // The devices changed in this turn of the event loop, in the order they changed.
    QList<QPointer<SIP_Device>> m_changed;
    QSet<const SIP_Device *> m_changedSet;
    QStringList m_listSpellings; // of the "DeviceList" group as found at load
    // From loading until the first store: what the file's device list holds, when it holds exactly
    // what storing the loaded devices would write.
    std::optional<QList<DeviceRecord>> m_storedDevices;
    QList<DeviceRecord> m_lastStored; // by the last updateDeviceList()
    QString m_notices[noticeCount];
    QString m_lastProblem;
    QString m_brokerStatusTopic; // the will of the connection while this process owns the devices
    bool m_started = false;
    bool m_keepStoredAddress = false;
    bool m_historyOpened = false;
    int m_historyDays = 0;
    int m_logDays = 0;
};
