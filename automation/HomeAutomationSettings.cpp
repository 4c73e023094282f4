/*
 * Reads the home automation settings from an INI store, writes them back and checks whether they
 * can be used. load raises no complaint about what it finds; problems come out of validate, which
 * returns the first one as a text, or an empty string if there is none. validate also looks at the
 * files on disk, so settings that passed once can fail later. store writes without validating.
 */
#include "automation/HomeAutomationSettings.h"

#include "base/IniSettings.h"
#include "base/SettingsKeys.h"

#include <QFileInfo>
#include <QSettings>
#include <QSysInfo>

namespace {

// Only the word "true" counts, in upper or lower case and with blanks around it; "1" and "yes"
// read as false.
bool readBool(QSettings &settings, const Settings::Key &key)
{
    return Ini::value(settings, key).toString().trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

// A topic of our own is a plain path: no wildcard, no empty level, no control character.
QString topicProblem(const QString &topic, const QString &what)
{
    if (topic.isEmpty())
        return QStringLiteral("The %1 must not be empty.").arg(what);
    if (topic.contains(QLatin1Char('+')) || topic.contains(QLatin1Char('#')))
        return QStringLiteral("The %1 must not contain the wildcards + or #.").arg(what);
    // "home/door" passes, while "/home", "home/" and "home//door" each contain an empty level.
    if (topic.startsWith(QLatin1Char('/')) || topic.endsWith(QLatin1Char('/')) || topic.contains(QLatin1String("//")))
        return QStringLiteral("The %1 must not have an empty level.").arg(what);
    for (const QChar c : topic) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return QStringLiteral("The %1 must not contain control characters.").arg(what);
    }
    return QString();
}

// Checks presence and read access only, not the content. A directory exists but is no file, so it
// is reported as unreadable.
QString fileProblem(const QString &path, const QString &what)
{
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("The %1 %2 does not exist.").arg(what, path);
    if (!info.isFile() || !info.isReadable())
        return QStringLiteral("The %1 %2 cannot be read.").arg(what, path);
    return QString();
}

} // namespace

// Host, port, client id and topics are trimmed. User name, password and file paths are taken
// exactly as stored, since a blank can belong to them.
cHomeAutomationSettings cHomeAutomationSettings::load(QSettings &settings)
{
    cHomeAutomationSettings s;
    s.enabled = readBool(settings, Settings::homeAutomationEnabled);
    s.host = Ini::value(settings, Settings::homeAutomationHost).toString().trimmed();
    bool valid = false;
    s.port = Ini::value(settings, Settings::homeAutomationPort).toString().trimmed().toInt(&valid);
    // An empty or malformed port such as "18x" becomes 0, which validate rejects as out of range.
    if (!valid)
        s.port = 0;
    s.tls = readBool(settings, Settings::homeAutomationTls);
    s.caFile = Ini::value(settings, Settings::homeAutomationCaFile).toString();
    s.certFile = Ini::value(settings, Settings::homeAutomationCertFile).toString();
    s.keyFile = Ini::value(settings, Settings::homeAutomationKeyFile).toString();
    s.username = Ini::value(settings, Settings::homeAutomationUsername).toString();
    s.password = Ini::value(settings, Settings::homeAutomationPassword).toString();
    s.clientId = Ini::value(settings, Settings::homeAutomationClientId).toString().trimmed();
    s.baseTopic = Ini::value(settings, Settings::homeAutomationBaseTopic).toString().trimmed();
    s.discoveryPrefix = Ini::value(settings, Settings::homeAutomationDiscoveryPrefix).toString().trimmed();
    s.discovery = readBool(settings, Settings::homeAutomationDiscovery);
    s.allowDoorOpening = readBool(settings, Settings::homeAutomationAllowDoorOpening);
    return s;
}

// Writes the same keys that load reads, so a new setting has to be added to both. The flags are
// written as the words readBool understands, and the result is that of the final sync.
bool cHomeAutomationSettings::store(QSettings &settings) const
{
    const auto text = [](bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); };
    Ini::setValue(settings, Settings::homeAutomationEnabled, text(enabled));
    Ini::setValue(settings, Settings::homeAutomationHost, host);
    Ini::setValue(settings, Settings::homeAutomationPort, QString::number(port));
    Ini::setValue(settings, Settings::homeAutomationTls, text(tls));
    Ini::setValue(settings, Settings::homeAutomationCaFile, caFile);
    Ini::setValue(settings, Settings::homeAutomationCertFile, certFile);
    Ini::setValue(settings, Settings::homeAutomationKeyFile, keyFile);
    Ini::setValue(settings, Settings::homeAutomationUsername, username);
    Ini::setValue(settings, Settings::homeAutomationPassword, password);
    Ini::setValue(settings, Settings::homeAutomationClientId, clientId);
    Ini::setValue(settings, Settings::homeAutomationBaseTopic, baseTopic);
    Ini::setValue(settings, Settings::homeAutomationDiscoveryPrefix, discoveryPrefix);
    Ini::setValue(settings, Settings::homeAutomationDiscovery, text(discovery));
    Ini::setValue(settings, Settings::homeAutomationAllowDoorOpening, text(allowDoorOpening));
    return Ini::sync(settings);
}

// Does not look at enabled: the bridge tests that first and leaves settings that are switched off
// unchecked.
QString cHomeAutomationSettings::validate() const
{
    if (host.isEmpty())
        return QStringLiteral("The broker host must not be empty.");
    if (host.contains(QLatin1Char(' ')) || host.contains(QLatin1Char('/')))
        return QStringLiteral("The broker host %1 is no host name or address.").arg(host);
    if (port < 1 || port > 65535)
        return QStringLiteral("The broker port must be a number from 1 to 65535.");
    // Without TLS the CA file is not examined, so a stale path there does no harm to the result.
    if (tls) {
        if (caFile.isEmpty())
            return QStringLiteral("TLS needs a CA file.");
        if (QString problem = fileProblem(caFile, QStringLiteral("CA file")); !problem.isEmpty())
            return problem;
    }
    // True when exactly one of the two is filled in. Past this point both are set or both are
    // empty, so testing certFile alone is enough below.
    if (certFile.isEmpty() != keyFile.isEmpty())
        return QStringLiteral("A client certificate needs its key file, and a key file its certificate.");
    if (!certFile.isEmpty()) {
        if (!tls)
            return QStringLiteral("A client certificate needs TLS switched on.");
        if (QString problem = fileProblem(certFile, QStringLiteral("certificate file")); !problem.isEmpty())
            return problem;
        if (QString problem = fileProblem(keyFile, QStringLiteral("key file")); !problem.isEmpty())
            return problem;
    }
    // The reverse is allowed: a user name without a password passes.
    if (username.isEmpty() && !password.isEmpty())
        return QStringLiteral("A password needs a user name.");
    // Counted in UTF-8 bytes, not characters, because MQTT gives a string a 16-bit length. The
    // effective id is tested because that is the one handed to the client.
    if (effectiveClientId().toUtf8().size() > 65535)
        return QStringLiteral("The client id is too long.");
    if (QString problem = topicProblem(baseTopic, QStringLiteral("base topic")); !problem.isEmpty())
        return problem;
    if (QString problem = topicProblem(discoveryPrefix, QStringLiteral("discovery prefix")); !problem.isEmpty())
        return problem;
    return QString();
}

// The host name keeps machines apart: a broker drops the existing connection when another client
// connects with the same id.
QString cHomeAutomationSettings::defaultClientId()
{
    return QStringLiteral("doorlinx-") + QSysInfo::machineHostName();
}
