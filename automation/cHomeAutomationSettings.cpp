/*
 * Loads the broker connection and the home automation options from an INI file, checks them,
 * stores them and hands them to the MQTT client as its options. Loading refuses nothing: a bad
 * value is kept or turned into one that validate() reports as a sentence for the user. The
 * connection keys go through one table that pairs each with its older place, so reading falls back
 * on the old entry while storing writes the new one and removes the old. The installation id keeps
 * client ids apart; it is drawn once on demand, and a hash of the machine and working directory
 * stands in while there is none.
 */
#include "automation/cHomeAutomationSettings.h"

#include "base/Ini.h"
#include "base/SettingsKeys.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSettings>
#include <QSysInfo>

#include <algorithm>

namespace {

// Only the word "true" counts, in upper or lower case and with blanks around it; "1", "yes" or an
// invalid variant all read as off.
bool isTrue(const QVariant &value)
{
    return value.toString().trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

bool readBool(QSettings &settings, const Settings::Key &key)
{
    return isTrue(Ini::value(settings, key));
}

// The broker's keys of [Broker] and where a file of an earlier version has them, under [HomeAutomation].
struct ConnectionKey
{
    // References, because a row is found by the address of its key: a copied key would match no
    // row.
    const Settings::Key &broker;
    const Settings::Key &legacy;
};
// A connection key missing here would lose its fallback in connectionValue(), and
// storeConnection() would leave its old entry in the file.
const ConnectionKey connectionKeys[] = {
    {Settings::brokerHost, Settings::homeAutomationHost},
    {Settings::brokerPort, Settings::homeAutomationPort},
    {Settings::brokerTls, Settings::homeAutomationTls},
    {Settings::brokerCaFile, Settings::homeAutomationCaFile},
    {Settings::brokerCertFile, Settings::homeAutomationCertFile},
    {Settings::brokerKeyFile, Settings::homeAutomationKeyFile},
    {Settings::brokerUsername, Settings::homeAutomationUsername},
    {Settings::brokerPassword, Settings::homeAutomationPassword},
    {Settings::brokerClientId, Settings::homeAutomationClientId},
    {Settings::brokerBaseTopic, Settings::homeAutomationBaseTopic},
    {Settings::brokerInstallationId, Settings::homeAutomationInstallationId},
};

// [Broker] first; a key only the old group holds still counts.
QVariant connectionValue(QSettings &settings, const Settings::Key &key)
{
    for (const ConnectionKey &pair : connectionKeys) {
        if (&pair.broker != &key)
            continue;
        // Validity is tested, not emptiness: a valid but empty value under the new key still wins
        // over the old one.
        if (QVariant value = Ini::value(settings, key.path()); value.isValid())
            return value;
        if (QVariant value = Ini::value(settings, pair.legacy.path()); value.isValid())
            return value;
        break;
    }
    return Ini::value(settings, key);
}

} // namespace

cHomeAutomationSettings cHomeAutomationSettings::load(QSettings &settings)
{
    cHomeAutomationSettings s;
    s.enabled = readBool(settings, Settings::homeAutomationEnabled);
    s.host = connectionValue(settings, Settings::brokerHost).toString().trimmed();
    // A port that is no whole number, such as "18x3", becomes 0. That lies outside the 1 to 65535
    // validate() accepts, so the user is told there.
    bool valid = false;
    s.port = connectionValue(settings, Settings::brokerPort).toString().trimmed().toInt(&valid);
    if (!valid)
        s.port = 0;
    s.tls = isTrue(connectionValue(settings, Settings::brokerTls));
    // Paths, user name and password are not trimmed, unlike the host and topics: a blank at either
    // end can belong to them.
    s.caFile = connectionValue(settings, Settings::brokerCaFile).toString();
    s.certFile = connectionValue(settings, Settings::brokerCertFile).toString();
    s.keyFile = connectionValue(settings, Settings::brokerKeyFile).toString();
    s.username = connectionValue(settings, Settings::brokerUsername).toString();
    s.password = connectionValue(settings, Settings::brokerPassword).toString();
    s.clientId = connectionValue(settings, Settings::brokerClientId).toString().trimmed();
    s.baseTopic = connectionValue(settings, Settings::brokerBaseTopic).toString().trimmed();
    s.discoveryPrefix = Ini::value(settings, Settings::homeAutomationDiscoveryPrefix).toString().trimmed();
    s.discovery = readBool(settings, Settings::homeAutomationDiscovery);
    s.allowDoorOpening = readBool(settings, Settings::homeAutomationAllowDoorOpening);
    s.installationId = connectionValue(settings, Settings::brokerInstallationId).toString().trimmed();
    // Only letters and digits go into topic levels and ids; anything else is drawn anew.
    const bool plain = s.installationId.size() <= 32 &&
                       std::all_of(s.installationId.cbegin(), s.installationId.cend(),
                                   [](QChar c) { return c.isLetterOrNumber() && c.unicode() < 0x80; });
    // An empty id counts as none: ensureInstallationId() can then draw a new one, and
    // storeConnection() does not write it.
    if (!plain)
        s.installationId.clear();
    return s;
}

bool cHomeAutomationSettings::store(QSettings &settings) const
{
    const auto text = [](bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); };
    Ini::setValue(settings, Settings::homeAutomationEnabled, text(enabled));
    storeConnection(settings);
    Ini::setValue(settings, Settings::homeAutomationDiscoveryPrefix, discoveryPrefix);
    Ini::setValue(settings, Settings::homeAutomationDiscovery, text(discovery));
    Ini::setValue(settings, Settings::homeAutomationAllowDoorOpening, text(allowDoorOpening));
    return Ini::sync(settings);
}

// Leaves the sync to its caller, as store() does it. Values are written unchecked: a port that
// load() turned into 0 is stored as 0.
void cHomeAutomationSettings::storeConnection(QSettings &settings) const
{
    const auto text = [](bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); };
    Ini::setValue(settings, Settings::brokerHost, host);
    Ini::setValue(settings, Settings::brokerPort, QString::number(port));
    Ini::setValue(settings, Settings::brokerTls, text(tls));
    Ini::setValue(settings, Settings::brokerCaFile, caFile);
    Ini::setValue(settings, Settings::brokerCertFile, certFile);
    Ini::setValue(settings, Settings::brokerKeyFile, keyFile);
    Ini::setValue(settings, Settings::brokerUsername, username);
    Ini::setValue(settings, Settings::brokerPassword, password);
    Ini::setValue(settings, Settings::brokerClientId, clientId);
    Ini::setValue(settings, Settings::brokerBaseTopic, baseTopic);
    if (!installationId.isEmpty())
        Ini::setValue(settings, Settings::brokerInstallationId, installationId);
    // Written under [Broker] now: a copy left in the old place would only be read by mistake later.
    // An installation id not written here stays where it is.
    for (const ConnectionKey &pair : connectionKeys) {
        // With an empty id the ten other old entries go and only this one stays.
        if (&pair.broker != &Settings::brokerInstallationId || !installationId.isEmpty())
            Ini::remove(settings, pair.legacy.path());
    }
}

// A topic of our own is a plain path: no wildcard, no empty level, no control character.
QString cHomeAutomationSettings::topicProblem(const QString &topic, bool base)
{
    if (topic.isEmpty())
        return base ? tr("The base topic must not be empty.") : tr("The discovery prefix must not be empty.");
    // In MQTT these two belong to subscription filters; a topic that is published to cannot hold
    // them.
    if (topic.contains(QLatin1Char('+')) || topic.contains(QLatin1Char('#')))
        return base ? tr("The base topic must not contain the wildcards + or #.")
                    : tr("The discovery prefix must not contain the wildcards + or #.");
    bool control = false;
    for (const QChar c : topic)
        control = control || c.unicode() < 0x20 || c.unicode() == 0x7f;
    // An empty level can sit in front ("/a"), at the end ("a/") or between ("a//b"); "a/b" passes.
    if (control || topic.startsWith(QLatin1Char('/')) || topic.endsWith(QLatin1Char('/')) ||
        topic.contains(QLatin1String("//")))
        return base ? tr("The base topic must be levels of text between single slashes.")
                    : tr("The discovery prefix must be levels of text between single slashes.");
    return QString();
}

// The caller passes whole sentences with %1 for the path, so each can be translated as one. A
// directory exists but is no file, so it gets the unreadable text. The contents are not looked at.
QString cHomeAutomationSettings::fileProblem(const QString &path, const QString &missing, const QString &unreadable)
{
    const QFileInfo info(path);
    if (!info.exists())
        return missing.arg(path);
    if (!info.isFile() || !info.isReadable())
        return unreadable.arg(path);
    return QString();
}

// Returns the first problem found, or an empty string when there is none. Whether the bridge is
// switched on plays no part.
QString cHomeAutomationSettings::validate() const
{
    if (host.isEmpty())
        return tr("The broker host must not be empty.");
    const auto control = [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; };
    if (host.contains(QLatin1Char(' ')) || host.contains(QLatin1Char('/')) ||
        std::any_of(host.cbegin(), host.cend(), control)) {
        // Shown and printed to standard error: a line break or escape in it must not forge a line.
        QString shown = host;
        // A host of "broker", a line break and "x" is shown as "broker?x".
        std::replace_if(shown.begin(), shown.end(), control, QLatin1Char('?'));
        return tr("The broker host %1 is no host name or address.").arg(shown);
    }
    if (port < 1 || port > 65535)
        return tr("The broker port must be a number from 1 to 65535.");
    // The CA file matters only with TLS on; a path left over while TLS is off is no problem.
    if (tls) {
        if (caFile.isEmpty())
            return tr("TLS needs a CA file.");
        if (QString problem =
                fileProblem(caFile, tr("The CA file %1 does not exist."), tr("The CA file %1 cannot be read."));
            !problem.isEmpty())
            return problem;
    }
    // Passes with both set or both empty, so a certificate further down means there is a key file
    // to check too.
    if (certFile.isEmpty() != keyFile.isEmpty())
        return tr("A client certificate needs its key file, and a key file its certificate.");
    if (!certFile.isEmpty()) {
        if (!tls)
            return tr("A client certificate needs TLS switched on.");
        if (QString problem = fileProblem(certFile, tr("The certificate file %1 does not exist."),
                                          tr("The certificate file %1 cannot be read."));
            !problem.isEmpty())
            return problem;
        if (QString problem =
                fileProblem(keyFile, tr("The key file %1 does not exist."), tr("The key file %1 cannot be read."));
            !problem.isEmpty())
            return problem;
    }
    // The library takes it as a C string and would send what comes before the zero.
    if (password.contains(QChar(0)))
        return tr("The broker password cannot hold a zero character.");
    if (username.isEmpty() && !password.isEmpty())
        return tr("A password needs a user name.");
    // MQTT puts a 16-bit length before a string and counts UTF-8 bytes, not characters: "é" takes
    // two.
    if (effectiveClientId().toUtf8().size() > 65535)
        return tr("The client id is too long.");
    if (QString problem = topicProblem(baseTopic, true); !problem.isEmpty())
        return problem;
    return topicProblem(discoveryPrefix, false);
}

// Host "desk" with id "a1b2c3" gives "doorlinx-desk-a1b2c3". A broker drops the older of two
// connections with the same client id, so installations on one host need different ids.
QString cHomeAutomationSettings::defaultClientId() const
{
    // A file that cannot keep an id still gives the same one from run to run.
    return QStringLiteral("doorlinx-") + QSysInfo::machineHostName() + QLatin1Char('-') +
           (installationId.isEmpty() ? fallbackInstallationId() : installationId);
}

QString cHomeAutomationSettings::newInstallationId()
{
    static constexpr char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QString id;
    // The array's size includes the closing zero, hence the minus one: bounded() gives 0 to 35.
    // Six characters make about 2.2 billion ids.
    for (int i = 0; i < 6; ++i)
        id.append(QLatin1Char(alphabet[QRandomGenerator::system()->bounded(int(sizeof alphabet - 1))]));
    return id;
}

QString cHomeAutomationSettings::fallbackInstallationId()
{
    static constexpr char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    // The same machine and working directory give the same id; a start from another directory
    // gives another one.
    const QByteArray source = QSysInfo::machineUniqueId() + '\n' + QDir::currentPath().toUtf8();
    const QByteArray digest = QCryptographicHash::hash(source, QCryptographicHash::Sha256);
    QString id;
    // The first six of the 32 digest bytes each pick a character: 200 % 36 is 20, a "u". The cast
    // keeps the result the same whether char is signed or not. Reordering the alphabet would
    // change every fallback id.
    for (int i = 0; i < 6; ++i)
        id.append(QLatin1Char(alphabet[quint8(digest.at(i)) % (sizeof alphabet - 1)]));
    return id;
}

// Returns true when an id was drawn and set; the caller has to sync the settings. An id still in
// the old place counts as present, while one load() rejected is replaced.
bool cHomeAutomationSettings::ensureInstallationId(QSettings &settings)
{
    const cHomeAutomationSettings s = load(settings);
    // The bridge and a gateway serving desks connect with the default client id.
    if ((!s.enabled && !readBool(settings, Settings::desksServe)) || !s.installationId.isEmpty())
        return false;
    Ini::setValue(settings, Settings::brokerInstallationId, newInstallationId());
    return true;
}

// Copies the values unchecked, so validate() should have passed first. Topics and discovery are
// left out, as they play no part in connecting.
cMqttClient::Options cHomeAutomationSettings::connectionOptions() const
{
    cMqttClient::Options options;
    options.host = host;
    options.port = port;
    options.tls = tls;
    options.caFile = caFile;
    options.certFile = certFile;
    options.keyFile = keyFile;
    options.username = username;
    options.password = password;
    options.clientId = effectiveClientId();
    return options;
}
