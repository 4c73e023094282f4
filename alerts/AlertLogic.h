#pragma once

#include "protocol/cEventKind.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

// What the alerts decide, free of widgets, buses and sockets.

// The call buttons of the main window, as the notifications, the tray and the overview offer them.
enum class cCallButton : quint8 { Call, Accept, Refuse, OpenDoor, HangUp };

// The buttons the main window shows for a device in this state; Call is left out while the device is
// blocked, as the main window disables it then.
QList<cCallButton> callButtonsFor(int devStat, bool blocked);
// The command the button hands to the device. Call means "Central Call", the phone book entry a
// freshly selected device starts from.
QString callButtonCommand(cCallButton button);
// The button's caption, from the main window's translation.
QString callButtonText(cCallButton button);
// The notification action key of a button ("accept", ...), and back; an unknown key gives nothing.
QString callButtonKey(cCallButton button);
bool callButtonFromKey(const QString &key, cCallButton *button);

// The notification of one device: none, a ring being offered, or the call it became.
enum class cRingAlert : quint8 { None, Ringing, Connected };
cRingAlert nextRingAlert(cRingAlert current, cEventKind kind);

// What the tray shows, most urgent first.
enum class cTrayState : quint8 { Normal, Ringing, Offline, Missed };

struct cTraySummary
{
    QStringList ringing; // names of the ringing devices, in list order
    int offline = 0;     // devices timed out
    int missed = 0;      // rings missed since the operator last looked
};

cTrayState trayState(const cTraySummary &summary);
QString trayToolTip(const cTraySummary &summary);

// The main window's title: the plain one while nothing rings.
QString mainWindowTitle(const QString &plain, int ringing);

Q_DECLARE_METATYPE(cCallButton)
Q_DECLARE_METATYPE(cRingAlert)
Q_DECLARE_METATYPE(cTrayState)
