#pragma once

#include "DoorlinxConfig.h"

#include <QString>

// Every key of Doorlinx.ini, with the value a reader takes when it is absent. Nothing else in the
// program spells a key; readers and writers go through Ini::value/Ini::setValue with these.
namespace Settings {

struct Key
{
    const char *group;
    const char *name;
    const char *defaultValue; // nullptr: absent reads as an empty value

    QString path() const { return QLatin1String(group) + QLatin1Char('/') + QLatin1String(name); }
};

// group                               key            default
inline constexpr Key clientIp{"Client", "ip", nullptr};
inline constexpr Key clientPort{"Client", "port", nullptr};   // invalid or absent: replaced by defaultPort
inline constexpr Key relay1{"MainWindow", "relay1", nullptr}; // empty: the main window writes its caption
inline constexpr Key relay2{"MainWindow", "relay2", nullptr};
inline constexpr Key userPassword{"Pass", "userpass", nullptr};
inline constexpr Key userSalt{"Pass", "userSalt", nullptr}; // found in any spelling, "usersalt" too
inline constexpr Key defaultPassword{"Pass", "defaultpass", DoorlinxConfig::defaultPassword};
inline constexpr Key expertPassword{"Pass", "expertpass", DoorlinxConfig::expertPassword};

// Never kept: set and removed at once, so Qt writes a damaged file anew from what it could read.
inline constexpr Key rewriteProbe{"Client", "rewrite", nullptr};

inline constexpr char defaultPort[] = "8112";
// Days the history is kept; 0 keeps everything.
inline constexpr Key historyKeepDays{"History", "keepDays", "90"};
// Days the daily log files are kept; 0 (the default) keeps them all, as other programs read them.
inline constexpr Key logKeepDays{"Logs", "keepDays", "0"};
// The History window's saved geometry (QWidget::saveGeometry).
inline constexpr Key historyWindowGeometry{"HistoryWindow", "geometry", nullptr};
// The main window's close button hides it into the tray instead of ending the program.
inline constexpr Key alertsKeepInTray{"Alerts", "keepInTray", "false"};

// After the first login with the installation's default password, a change was offered once.
inline constexpr Key passwordChangeOffered{"FirstStart", "passwordChangeOffered", "false"};
// The broker every MQTT part of a process shares (one connection): the home-automation bridge, a
// gateway serving desks and a desk. An empty clientId means "doorlinx-", the host name and the
// installation id; the password is kept as entered (the file is owner-only).
inline constexpr Key brokerHost{"Broker", "host", "127.0.0.1"};
inline constexpr Key brokerPort{"Broker", "port", "1883"};
inline constexpr Key brokerTls{"Broker", "tls", "false"};
inline constexpr Key brokerCaFile{"Broker", "caFile", nullptr};
inline constexpr Key brokerCertFile{"Broker", "certFile", nullptr};
inline constexpr Key brokerKeyFile{"Broker", "keyFile", nullptr};
inline constexpr Key brokerUsername{"Broker", "username", nullptr};
inline constexpr Key brokerPassword{"Broker", "password", nullptr};
inline constexpr Key brokerClientId{"Broker", "clientId", nullptr};
inline constexpr Key brokerBaseTopic{"Broker", "baseTopic", "doorlinx"};
// Drawn once when the broker is first used: the default client id and every discovery id.
inline constexpr Key brokerInstallationId{"Broker", "installationId", nullptr};
// The bridge to the building's automation over MQTT; off until switched on.
inline constexpr Key homeAutomationEnabled{"HomeAutomation", "enabled", "false"};
// Where earlier versions kept the broker's keys: read when [Broker] lacks one, removed once written
// there.
inline constexpr Key homeAutomationHost{"HomeAutomation", "host", "127.0.0.1"};
inline constexpr Key homeAutomationPort{"HomeAutomation", "port", "1883"};
inline constexpr Key homeAutomationTls{"HomeAutomation", "tls", "false"};
inline constexpr Key homeAutomationCaFile{"HomeAutomation", "caFile", nullptr};
inline constexpr Key homeAutomationCertFile{"HomeAutomation", "certFile", nullptr};
inline constexpr Key homeAutomationKeyFile{"HomeAutomation", "keyFile", nullptr};
inline constexpr Key homeAutomationUsername{"HomeAutomation", "username", nullptr};
inline constexpr Key homeAutomationPassword{"HomeAutomation", "password", nullptr};
inline constexpr Key homeAutomationClientId{"HomeAutomation", "clientId", nullptr};
inline constexpr Key homeAutomationBaseTopic{"HomeAutomation", "baseTopic", "doorlinx"};
inline constexpr Key homeAutomationDiscoveryPrefix{"HomeAutomation", "discoveryPrefix", "homeassistant"};
inline constexpr Key homeAutomationDiscovery{"HomeAutomation", "discovery", "true"};
inline constexpr Key homeAutomationAllowDoorOpening{"HomeAutomation", "allowDoorOpening", "false"};
// Where earlier files of this version kept the installation id; read when [Broker] lacks it.
inline constexpr Key homeAutomationInstallationId{"HomeAutomation", "installationId", nullptr};
// Serving desks over the broker: a process that owns the devices publishes the site for them.
inline constexpr Key desksServe{"Desks", "serve", "false"};
// Desks may manage the device list and send expert frames.
inline constexpr Key desksAllowExpert{"Desks", "allowExpert", "false"};
// Where the window's devices come from: "local" (this process owns them) or "broker" (a desk: a
// view of the gateway on the broker). deskName is empty for the host name.
inline constexpr Key siteSource{"Site", "source", "local"};
inline constexpr Key siteDeskName{"Site", "deskName", nullptr};

// A window's position: "xpos" and "ypos" in the window's own group, 0 when absent.
struct Position
{
    Key x;
    Key y;
};
inline constexpr Position mainWindowPosition{{"MainWindow", "xpos", "0"}, {"MainWindow", "ypos", "0"}};
inline constexpr Position statusWindowPosition{{"StatusWindow", "xpos", "0"}, {"StatusWindow", "ypos", "0"}};
inline constexpr Position advancedControlsPosition{{"AdvancedControls", "xpos", "0"},
                                                   {"AdvancedControls", "ypos", "0"}};
inline constexpr Position deviceOverviewPosition{{"DeviceOverview", "xpos", "0"}, {"DeviceOverview", "ypos", "0"}};
// The Device Overview's sorted column (cDeviceOverviewModel::Column) and order (0 ascending).
inline constexpr Key deviceOverviewSortColumn{"DeviceOverview", "sortColumn", "0"};
inline constexpr Key deviceOverviewSortOrder{"DeviceOverview", "sortOrder", "0"};

// "HardwareID/<two-character code>": the name shown for a hardware type; none is built in.
inline constexpr char hardwareIdGroup[] = "HardwareID";

// The device list: group "DeviceList", array "device" (device\1\name, ..., device\size), one entry
// per device with these fields, the passcode scrambled under "authentication".
inline constexpr char deviceListGroup[] = "DeviceList";
inline constexpr char deviceArray[] = "device";
namespace DeviceField {
inline constexpr char name[] = "name";
inline constexpr char ip[] = "ip";
inline constexpr char port[] = "port";
inline constexpr char passcode[] = "authentication";
inline constexpr char software[] = "software";
inline constexpr char hardware[] = "hardware";
inline constexpr char id[] = "id";
} // namespace DeviceField

} // namespace Settings
