#pragma once

#include "automation/cMqttClient.h"

#include <QCoreApplication>
#include <QString>

class QSettings;

// How the bridge reaches the broker (the group "Broker" of Doorlinx.ini, which the desks share; a
// file of an earlier version holds it in "HomeAutomation") and what it offers ("HomeAutomation").
struct cHomeAutomationSettings
{
    Q_DECLARE_TR_FUNCTIONS(cHomeAutomationSettings)

public:
    bool enabled = false;
    QString host = QStringLiteral("127.0.0.1");
    int port = 1883;
    bool tls = false;
    QString caFile;
    QString certFile;
    QString keyFile;
    QString username;
    QString password;
    QString clientId; // empty: defaultClientId()
    // Six letters and digits drawn once for this Doorlinx.ini ([Broker], as the connection uses it);
    // empty until the bridge or a gateway serving desks is first on.
    QString installationId;
    QString baseTopic = QStringLiteral("doorlinx");
    QString discoveryPrefix = QStringLiteral("homeassistant");
    bool discovery = true;
    bool allowDoorOpening = false;

    // What the file holds; a port that is no number reads as 0, which validate() refuses.
    static cHomeAutomationSettings load(QSettings &settings);
    // Writes every key; false when the file could not be written.
    bool store(QSettings &settings) const;
    // Writes the broker's keys only, under [Broker], and drops their old copies; no sync.
    void storeConnection(QSettings &settings) const;

    // Empty when the bridge can start with these values, else one sentence saying what is wrong.
    QString validate() const;
    // "doorlinx-", this machine's host name and the installation id: two copies on one host, or two
    // hosts of one name, never share it (the broker would drop one whenever the other connects).
    QString defaultClientId() const;
    QString effectiveClientId() const { return clientId.isEmpty() ? defaultClientId() : clientId; }
    // The connection these settings name, with effectiveClientId() and no will: every user of the
    // broker (the bridge, the gateway's shared connection, a desk) adds its own will.
    cMqttClient::Options connectionOptions() const;
    // A fresh installation id: six of a-z and 0-9 from the system's random source.
    static QString newInstallationId();
    // Six of a-z and 0-9 made from this machine's id and the working folder, for a Doorlinx.ini that
    // cannot keep one.
    static QString fallbackInstallationId();
    // Draws the installation id when there is none yet and the bridge or a gateway serving desks is
    // on, and stores it; true when it was drawn.
    static bool ensureInstallationId(QSettings &settings);

private:
    static QString topicProblem(const QString &topic, bool base);
    static QString fileProblem(const QString &path, const QString &missing, const QString &unreadable);
};
