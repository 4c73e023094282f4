/*
 * Turns device events and counts into what the operator is shown: the alert state of a device, the
 * tray's state and tool tip, the window title and complete desktop notifications. The functions
 * keep no state; the caller passes in the current state or content and gets the result back.
 * composeNotification() is the centre: it takes button keys and captions from the functions above
 * it, cuts texts with the clip helpers and fills in the hints. The keys it puts into a
 * notification are the ones callButtonFromKey() turns back into buttons.
 */
#include "alerts/AlertLogic.h"

#include "protocol/FrameCodec.h"
#include "protocol/SIP_Device.h"

#include <QCoreApplication>

#include <algorithm>

QString callButtonText(cCallButton button)
{
    // The main window's own captions, so both read the same in every language.
    switch (button) {
    case cCallButton::Call:
        return QCoreApplication::translate("Doorlinx", "Call");
    case cCallButton::Accept:
        return QCoreApplication::translate("Doorlinx", "Accept");
    case cCallButton::Refuse:
        return QCoreApplication::translate("Doorlinx", "Refuse");
    case cCallButton::OpenDoor:
        return QCoreApplication::translate("Doorlinx", "Open Door");
    case cCallButton::HangUp:
        return QCoreApplication::translate("Doorlinx", "Hang Up");
    }
    return QString();
}

namespace {
// Indexed by the integer value of cCallButton, so the entries must stay in the order of that enum.
// callButtonKey() and callButtonFromKey() both depend on it.
constexpr const char *buttonKeys[] = {"call", "accept", "refuse", "open-door", "hang-up"};
} // namespace

QString callButtonKey(cCallButton button)
{
    return QLatin1String(buttonKeys[int(button)]);
}

// The reverse of callButtonKey(), by searching the same table. Other action keys, such as
// "default", "show" or "overview", return false and leave *button untouched, so check the result
// before using it.
bool callButtonFromKey(const QString &key, cCallButton *button)
{
    for (int i = 0; i < int(std::size(buttonKeys)); ++i) {
        if (key == QLatin1String(buttonKeys[i])) {
            *button = cCallButton(i);
            return true;
        }
    }
    return false;
}

// Gives the state after the event without storing it. A ring leads to Ringing from any state, even
// from Connected, while an end, a miss or a lost device leads to None.
cRingAlert nextRingAlert(cRingAlert current, cEventKind kind)
{
    switch (kind) {
    case cEventKind::Ring:
        return cRingAlert::Ringing;
    case cEventKind::Connected:
        // An outgoing call that connects was never offered: nothing to show.
        return current == cRingAlert::None ? cRingAlert::None : cRingAlert::Connected;
    case cEventKind::Missed:
    case cEventKind::Ended:
    case cEventKind::Offline:
        return cRingAlert::None;
    default:
        // Answered and Refused change nothing until the device reports the outcome.
        return current;
    }
}

// The order of the tests is the order of urgency: with one device ringing, two offline and three
// missed rings the result is Ringing. The other facts still appear in trayToolTip().
cTrayState trayState(const cTraySummary &summary)
{
    if (!summary.ringing.isEmpty())
        return cTrayState::Ringing;
    if (summary.offline > 0)
        return cTrayState::Offline;
    if (summary.missed > 0)
        return cTrayState::Missed;
    return cTrayState::Normal;
}

QString trayToolTip(const cTraySummary &summary)
{
    QStringList lines{QStringLiteral("Doorlinx")};
    if (!summary.ringing.isEmpty())
        lines
            << QCoreApplication::translate("cTrayIcon", "Ringing: %1").arg(summary.ringing.join(QStringLiteral(", ")));
    if (summary.offline > 0)
        lines << QCoreApplication::translate("cTrayIcon", "%n device(s) offline", nullptr, summary.offline);
    if (summary.missed > 0) {
        // The number counts rings, while missedDoors names devices: three rings at one door give a
        // 3 followed by a single name.
        QString line = QCoreApplication::translate("cTrayIcon", "%n missed ring(s)", nullptr, summary.missed);
        if (!summary.missedDoors.isEmpty())
            line += QStringLiteral(": ") + summary.missedDoors.join(QStringLiteral(", "));
        lines << line;
    }
    if (!summary.blocked.isEmpty())
        lines
            << QCoreApplication::translate("cTrayIcon", "Blocked: %1").arg(summary.blocked.join(QStringLiteral(", ")));
    return lines.join(QLatin1Char('\n'));
}

// With two devices ringing and no translation, " - 2 ringing" is appended to the plain title.
QString mainWindowTitle(const QString &plain, int ringing)
{
    if (ringing <= 0)
        return plain;
    return plain + QStringLiteral(" - ") + QCoreApplication::translate("Doorlinx", "%n ringing", nullptr, ringing);
}

QString clipText(const QString &text, int max)
{
    if (text.size() <= max)
        return text;
    // The ellipsis takes one of the places: with max 80, a text of 100 characters becomes 79
    // characters and the ellipsis.
    return text.left(std::max(0, max - 1)) + QChar(0x2026);
}

namespace {
// The desktop notification standard defines urgency as a byte. The type matters, since a plain int
// would go into the hints as an integer.
constexpr uchar urgencyNormal = 1;
constexpr uchar urgencyCritical = 2;
// The longest device name and call number put into a text, before the whole is cut.
constexpr int noteNameMax = 80;
constexpr int noteDetailMax = 200;

// Keys and labels alternate in one flat list, so they must be added in pairs; noteActionKeys()
// reads every second entry.
void addAction(QStringList &actions, const QString &key, const QString &label)
{
    actions << key << label;
}

// `many` with its plural forms where a translation has them; untranslated, English has `one` for 1.
QString countText(const char *many, const QString &one, int n)
{
    // For n = 1 an untranslated text comes back as "1 doors ringing", exactly `many` with the
    // number filled in. That match shows no translation was applied, and `one` is returned. A text
    // that differs is a translation and is kept.
    QString translated = QCoreApplication::translate("cDesktopNotifier", many, nullptr, n);
    if (n != 1 || translated != QString::fromLatin1(many).replace(QLatin1String("%n"), QString::number(n)))
        return translated;
    return one;
}

// One line per ring, "16:41:05  Courier"; the day too when it was not today.
QString missedRingLines(const QList<cMissedRing> &rings, int count)
{
    QStringList lines;
    const QDate today = QDate::currentDate();
    for (const cMissedRing &ring : rings) {
        const QDateTime local = ring.time.toLocalTime();
        QString line =
            local.toString(local.date() == today ? QStringLiteral("hh:mm:ss") : QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        // simplified() turns line breaks into spaces, so a device text cannot spread over several
        // lines. A lone "-" counts as no detail, as it does in composeNotification().
        const QString shown = clipText(ring.detail.simplified(), 60);
        if (!shown.isEmpty() && shown != QLatin1String("-"))
            line += QStringLiteral("  ") + shown;
        lines << line;
    }
    // The list may hold fewer rings than were missed: with a count of 8 and 5 rings listed, the
    // first line tells of 3 earlier ones. Without any listed rings the result stays empty, and the
    // caller falls back to the call number.
    if (count > int(rings.size()) && !rings.isEmpty())
        lines.prepend(
            QCoreApplication::translate("cDesktopNotifier", "%n earlier", nullptr, count - int(rings.size())));
    return lines.join(QLatin1Char('\n'));
}
} // namespace

// Composes the whole notification and keeps only the keys, so the list cannot drift from what is
// offered. Markup and desktop entry do not affect the actions, hence the fixed arguments.
QStringList noteActionKeys(const cNoteContent &content)
{
    const cNotification note = composeNotification(content, false, QString());
    QStringList keys;
    for (int i = 0; i + 1 < note.actions.size(); i += 2)
        keys << note.actions.at(i);
    return keys;
}

namespace {

// `text` cut to `max` characters as clipText() does, where `text` is markup: never inside an entity.
QString clipMarkup(const QString &text, int max)
{
    if (text.size() <= max)
        return text;
    qsizetype cut = std::max(0, max - 1);
    // Looks for the last entity that starts before the cut. If its semicolon is not before the cut
    // as well, the cut moves back to the "&". "Tom &amp; Co" with max 8 would be cut at 7, inside
    // "&amp;", so it is cut at 4 and gives "Tom " and the ellipsis.
    const qsizetype amp = cut > 0 ? text.lastIndexOf(QLatin1Char('&'), cut - 1) : -1;
    const qsizetype semicolon = amp >= 0 ? text.indexOf(QLatin1Char(';'), amp) : -1;
    if (amp >= 0 && (semicolon < 0 || semicolon >= cut))
        cut = amp;
    return text.left(cut) + QChar(0x2026);
}

} // namespace

// Works in three steps: the first switch fills in the notifications of single devices, the second
// replaces the actions and fills in the summary, and the end applies the caps to both.
cNotification composeNotification(const cNoteContent &content, bool markup, const QString &desktopEntry)
{
    // For a service that reads markup, summary and body are escaped before they are cut, device texts
    // and the program's own alike, so the caps hold for what is sent. Button labels are plain text.
    const auto own = [markup](const QString &text) { return markup ? text.toHtmlEscaped() : text; };
    const auto clip = [markup](const QString &text, int max) {
        return markup ? clipMarkup(text, max) : clipText(text, max);
    };
    // Name and detail are cut on their own first, so a long one cannot push the words around it
    // out of the final text. Both are already escaped from here on.
    const QString name = clip(own(content.name), noteNameMax);
    const QString detail = clip(own(content.detail), noteDetailMax);
    const bool hasDetail = !detail.isEmpty() && detail != QLatin1String("-");
    cNotification note;
    // "default" is what a click on the notification's body does.
    addAction(note.actions, QStringLiteral("default"), QCoreApplication::translate("cDesktopNotifier", "Show"));
    switch (content.kind) {
    case cNoteKind::Ring:
        // The template is escaped before name is put in. Escaping the finished text would escape
        // the name twice and turn "&amp;" into "&amp;amp;".
        note.summary = own(QCoreApplication::translate("cDesktopNotifier", "%1 is ringing")).arg(name);
        if (hasDetail)
            note.body = own(QCoreApplication::translate("cDesktopNotifier", "Call number: %1")).arg(detail);
        for (cCallButton button : callButtonsFor(3, false))
            addAction(note.actions, callButtonKey(button), callButtonText(button));
        note.hints.insert(QStringLiteral("urgency"), QVariant::fromValue(urgencyCritical));
        note.hints.insert(QStringLiteral("category"), QStringLiteral("call.incoming"));
        note.hints.insert(QStringLiteral("sound-name"), QStringLiteral("phone-incoming-call"));
        break;
    case cNoteKind::Connected:
    case cNoteKind::DoorOpened:
        note.summary = own(QCoreApplication::translate("cDesktopNotifier", "%1 is connected")).arg(name);
        if (content.kind == cNoteKind::DoorOpened)
            note.body = own(QCoreApplication::translate("cDesktopNotifier", "Door opened"));
        else if (hasDetail)
            note.body = own(QCoreApplication::translate("cDesktopNotifier", "Call number: %1")).arg(detail);
        for (cCallButton button : callButtonsFor(4, false))
            addAction(note.actions, callButtonKey(button), callButtonText(button));
        // The call is taken: nothing may ring again.
        note.hints.insert(QStringLiteral("urgency"), QVariant::fromValue(urgencyNormal));
        note.hints.insert(QStringLiteral("category"), QStringLiteral("call"));
        note.hints.insert(QStringLiteral("suppress-sound"), true);
        break;
    case cNoteKind::Missed:
        note.summary =
            content.count <= 1
                ? own(QCoreApplication::translate("cDesktopNotifier", "Missed ring: %1")).arg(name)
                : own(QCoreApplication::translate("cDesktopNotifier", "%n missed rings: %1", nullptr, content.count))
                      .arg(name);
        // The rings still hold raw device texts, so the finished lines are escaped here, once.
        note.body = own(missedRingLines(content.rings, content.count));
        if (note.body.isEmpty() && hasDetail)
            note.body = own(QCoreApplication::translate("cDesktopNotifier", "Call number: %1")).arg(detail);
        if (content.callable)
            addAction(note.actions, callButtonKey(cCallButton::Call),
                      QCoreApplication::translate("cDesktopNotifier", "Call back"));
        note.hints.insert(QStringLiteral("urgency"), QVariant::fromValue(urgencyNormal));
        note.hints.insert(QStringLiteral("category"), QStringLiteral("call.unanswered"));
        note.hints.insert(QStringLiteral("suppress-sound"), true);
        break;
    case cNoteKind::Answered:
        // For this kind `detail` is the desk that took the call, not a call number.
        note.summary = own(QCoreApplication::translate("cDesktopNotifier", "Answered at %1")).arg(detail);
        note.body = name;
        note.hints.insert(QStringLiteral("urgency"), QVariant::fromValue(urgencyNormal));
        note.hints.insert(QStringLiteral("category"), QStringLiteral("call"));
        note.hints.insert(QStringLiteral("suppress-sound"), true);
        // Gone with its expiry, not kept among the notifications to read later.
        note.hints.insert(QStringLiteral("transient"), true);
        // Other kinds leave the timeout at 0 and stay until they are closed.
        note.timeout = noteAnsweredMs;
        break;
    case cNoteKind::Summary:
        break;
    }
    // Offers the body click's action as a visible button too. The summary has its own pair below.
    if (content.kind != cNoteKind::Summary)
        addAction(note.actions, QStringLiteral("show"), QCoreApplication::translate("cDesktopNotifier", "Show"));
    switch (content.kind) {
    case cNoteKind::Ring:
    case cNoteKind::Connected:
    case cNoteKind::DoorOpened:
    case cNoteKind::Missed:
    case cNoteKind::Answered:
        break;
    case cNoteKind::Summary:
        // Drops the "default" action added at the top, whose label does not fit a summary; without
        // this the key would be listed twice.
        note.actions.clear();
        addAction(note.actions, QStringLiteral("default"),
                  QCoreApplication::translate("cDesktopNotifier", "Show overview"));
        addAction(note.actions, QStringLiteral("overview"),
                  QCoreApplication::translate("cDesktopNotifier", "Show overview"));
        // Ringing doors decide the headline and the urgency, and missed ones then move to the
        // body. With 2 ringing and 1 missed, the untranslated summary is "2 doors ringing" and the
        // body starts with "1 door with missed rings", followed by the names.
        if (content.count > 0) {
            note.summary = own(countText(QT_TRANSLATE_N_NOOP("cDesktopNotifier", "%n doors ringing"),
                                         QStringLiteral("1 door ringing"), content.count));
            if (content.missed > 0)
                note.body = own(countText(QT_TRANSLATE_N_NOOP("cDesktopNotifier", "%n doors with missed rings"),
                                          QStringLiteral("1 door with missed rings"), content.missed)) +
                            QLatin1Char('\n');
            note.hints.insert(QStringLiteral("urgency"), QVariant::fromValue(urgencyCritical));
            note.hints.insert(QStringLiteral("category"), QStringLiteral("call.incoming"));
        } else {
            note.summary = own(countText(QT_TRANSLATE_N_NOOP("cDesktopNotifier", "%n doors with missed rings"),
                                         QStringLiteral("1 door with missed rings"), content.missed));
            note.hints.insert(QStringLiteral("urgency"), QVariant::fromValue(urgencyNormal));
            note.hints.insert(QStringLiteral("category"), QStringLiteral("call.unanswered"));
        }
        // The individual notifications already rang.
        note.hints.insert(QStringLiteral("suppress-sound"), true);
        note.body += own(content.name);
        break;
    }
    // The final caps come after everything is put together. In markup they count escaped
    // characters, so one "&" uses five.
    note.summary = clip(note.summary, noteSummaryMax);
    note.body = clip(note.body, noteBodyMax);
    if (!desktopEntry.isEmpty())
        note.hints.insert(QStringLiteral("desktop-entry"), desktopEntry);
    return note;
}
