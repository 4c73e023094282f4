#pragma once

#include "alerts/AlertLogic.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

class QSystemTrayIcon;

// Windows has no freedesktop notification service: the tray's own messages (balloons, or toasts on
// Windows 10 and later) tell of a ring, a call and missed rings instead. They carry no buttons; a
// click on the message brings its device up, where the window and the tray menu have the buttons.
// The missed-ring trace stays in the tray icon and the overview, as on Linux.
class cDesktopNotifier final : public QObject
{
    Q_OBJECT

public:
    static constexpr int doorOpenedMs = 3000;

    explicit cDesktopNotifier(const QString &desktopEntry, QObject *parent = nullptr);
    ~cDesktopNotifier() override = default;

    bool isReady() const;

    // A tray message goes with the program that showed it: nothing outlives a run to withdraw.
    void keepLastingIdsIn(const QString &) {}
    static QString lastingIdsFile() { return {}; }

public slots:
    void alertChanged(QString ip, QString name, cRingAlert alert, QString detail);
    void missedChanged(QString ip, QString name, int count, bool callable);
    void doorOpened(QString ip);
    void answeredElsewhere(QString ip, QString name, QString where);

signals:
    void buttonInvoked(QString ip, cCallButton button);
    void showInvoked(QString ip);
    void overviewInvoked();

private:
    QSystemTrayIcon *tray();
    void show(const QString &key, const QString &ip, const cNoteContent &content);

    QString m_desktopEntry;
    QPointer<QSystemTrayIcon> m_tray;
    QHash<QString, cNoteContent> m_shown; // what was last told of each device and of its missed rings
    QString m_lastIp;                     // the device of the message on screen, for its click
};
