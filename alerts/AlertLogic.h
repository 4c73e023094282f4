#pragma once

#include "base/DeviceRules.h"
#include "protocol/cEventKind.h"

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// What the alerts decide, free of widgets, buses and sockets.

using DeviceRules::callButtonsFor;
// The button's caption, from the main window's translation.
QString callButtonText(cCallButton button);
// The notification action key of a button ("accept", ...), and back; an unknown key gives nothing.
QString callButtonKey(cCallButton button);
bool callButtonFromKey(const QString &key, cCallButton *button);

// The notification of one device: none, a ring being offered, or the call it became.
enum class cRingAlert : quint8 { None, Ringing, Connected };
cRingAlert nextRingAlert(cRingAlert current, cEventKind kind);

// A ring nobody answered: when it began, and what the device showed.
struct cMissedRing
{
    QDateTime time;
    QString detail;
    bool operator==(const cMissedRing &o) const { return time == o.time && detail == o.detail; }
};
// How many missed rings of a device a notification lists; the count says how many there are.
inline constexpr int missedRingsListed = 5;

// One desktop notification of the program, as the service is asked to show it.
// Answered: another desk took the ring this one offered (`detail` names that desk).
enum class cNoteKind : quint8 { Ring, Connected, DoorOpened, Missed, Summary, Answered };

struct cNoteContent
{
    cNoteKind kind = cNoteKind::Ring;
    QString name;             // the device (Summary: the names of the devices it stands for, joined)
    QString detail;           // the call number the device shows
    int count = 0;            // Missed: unseen missed rings; Summary: devices ringing
    int missed = 0;           // Summary: devices with unseen missed rings
    bool callable = false;    // Missed: the device can be called back
    QList<cMissedRing> rings; // Missed: the latest unseen ones, oldest first
    bool operator==(const cNoteContent &o) const
    {
        return kind == o.kind && name == o.name && detail == o.detail && count == o.count && missed == o.missed &&
               callable == o.callable && rings == o.rings;
    }
    bool operator!=(const cNoteContent &o) const { return !(*this == o); }
};

struct cNotification
{
    QString summary;
    QString body;
    QStringList actions; // key, label, key, label, ...
    QVariantMap hints;
    int timeout = 0; // 0: until closed
};

// Longest summary and body sent, in characters, so a device cannot fill the desktop.
inline constexpr int noteSummaryMax = 120;
inline constexpr int noteBodyMax = 400;
// How many notifications of single devices are shown at once; more are told in one summary.
inline constexpr int noteSlots = 5;
// How long "Answered at Reception" stays: news for the moment, not a record.
inline constexpr int noteAnsweredMs = 10000;

// `text` cut to `max` characters, an ellipsis marking the cut.
QString clipText(const QString &text, int max);
// What the service is asked to show; device texts are escaped when the service reads markup.
cNotification composeNotification(const cNoteContent &content, bool markup, const QString &desktopEntry);
// The action keys the notification offers, without their labels.
QStringList noteActionKeys(const cNoteContent &content);

// What the tray shows, most urgent first.
enum class cTrayState : quint8 { Normal, Ringing, Offline, Missed };

struct cTraySummary
{
    QStringList ringing;     // names of the ringing devices, in list order
    int offline = 0;         // devices timed out
    int missed = 0;          // rings missed since the operator last looked
    QStringList blocked;     // names of the blocked devices, in list order
    QStringList missedDoors; // names of the devices with unseen missed rings, in list order
};

cTrayState trayState(const cTraySummary &summary);
QString trayToolTip(const cTraySummary &summary);

// The main window's title: the plain one while nothing rings.
QString mainWindowTitle(const QString &plain, int ringing);

Q_DECLARE_METATYPE(cCallButton)
Q_DECLARE_METATYPE(cMissedRing)
Q_DECLARE_METATYPE(cRingAlert)
Q_DECLARE_METATYPE(cTrayState)
Q_DECLARE_METATYPE(cNoteKind)
