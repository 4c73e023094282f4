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
constexpr const char *buttonKeys[] = {"call", "accept", "refuse", "open-door", "hang-up"};
} // namespace

QString callButtonKey(cCallButton button)
{
    return QLatin1String(buttonKeys[int(button)]);
}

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
    if (summary.missed > 0)
        lines << QCoreApplication::translate("cTrayIcon", "%n missed ring(s)", nullptr, summary.missed);
    if (!summary.blocked.isEmpty())
        lines
            << QCoreApplication::translate("cTrayIcon", "Blocked: %1").arg(summary.blocked.join(QStringLiteral(", ")));
    return lines.join(QLatin1Char('\n'));
}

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
    return text.left(std::max(0, max - 1)) + QChar(0x2026);
}

namespace {
constexpr uchar urgencyNormal = 1;
constexpr uchar urgencyCritical = 2;
// The longest device name and call number put into a text, before the whole is cut.
constexpr int noteNameMax = 80;
constexpr int noteDetailMax = 200;

void addAction(QStringList &actions, const QString &key, const QString &label)
{
    actions << key << label;
}
} // namespace

QStringList noteActionKeys(const cNoteContent &content)
{
    const cNotification note = composeNotification(content, false, QString());
    QStringList keys;
    for (int i = 0; i + 1 < note.actions.size(); i += 2)
        keys << note.actions.at(i);
    return keys;
}

cNotification composeNotification(const cNoteContent &content, bool markup, const QString &desktopEntry)
{
    const QString name = clipText(content.name, noteNameMax);
    const QString detail = clipText(content.detail, noteDetailMax);
    const bool hasDetail = !detail.isEmpty() && detail != QLatin1String("-");
    cNotification note;
    // "default" is what a click on the notification's body does.
    addAction(note.actions, QStringLiteral("default"), QCoreApplication::translate("cDesktopNotifier", "Show"));
    switch (content.kind) {
    case cNoteKind::Ring:
        note.summary = QCoreApplication::translate("cDesktopNotifier", "%1 is ringing").arg(name);
        if (hasDetail)
            note.body = QCoreApplication::translate("cDesktopNotifier", "Call number: %1").arg(detail);
        for (cCallButton button : callButtonsFor(3, false))
            addAction(note.actions, callButtonKey(button), callButtonText(button));
        note.hints.insert(QStringLiteral("urgency"), QVariant::fromValue(urgencyCritical));
        note.hints.insert(QStringLiteral("category"), QStringLiteral("call.incoming"));
        note.hints.insert(QStringLiteral("sound-name"), QStringLiteral("phone-incoming-call"));
        break;
    case cNoteKind::Connected:
    case cNoteKind::DoorOpened:
        note.summary = QCoreApplication::translate("cDesktopNotifier", "%1 is connected").arg(name);
        if (content.kind == cNoteKind::DoorOpened)
            note.body = QCoreApplication::translate("cDesktopNotifier", "Door opened");
        else if (hasDetail)
            note.body = QCoreApplication::translate("cDesktopNotifier", "Call number: %1").arg(detail);
        for (cCallButton button : callButtonsFor(4, false))
            addAction(note.actions, callButtonKey(button), callButtonText(button));
        // The call is taken: nothing may ring again.
        note.hints.insert(QStringLiteral("urgency"), QVariant::fromValue(urgencyNormal));
        note.hints.insert(QStringLiteral("category"), QStringLiteral("call"));
        note.hints.insert(QStringLiteral("suppress-sound"), true);
        break;
    case cNoteKind::Missed:
        note.summary = content.count <= 1 ? QCoreApplication::translate("cDesktopNotifier", "Missed ring: %1").arg(name)
                                          : QCoreApplication::translate("cDesktopNotifier", "%n missed rings: %1",
                                                                        nullptr, content.count)
                                                .arg(name);
        if (hasDetail)
            note.body = QCoreApplication::translate("cDesktopNotifier", "Call number: %1").arg(detail);
        if (content.callable)
            addAction(note.actions, callButtonKey(cCallButton::Call),
                      QCoreApplication::translate("cDesktopNotifier", "Call back"));
        note.hints.insert(QStringLiteral("urgency"), QVariant::fromValue(urgencyNormal));
        note.hints.insert(QStringLiteral("category"), QStringLiteral("call.unanswered"));
        note.hints.insert(QStringLiteral("suppress-sound"), true);
        break;
    case cNoteKind::Summary:
        break;
    }
    if (content.kind != cNoteKind::Summary)
        addAction(note.actions, QStringLiteral("show"), QCoreApplication::translate("cDesktopNotifier", "Show"));
    switch (content.kind) {
    case cNoteKind::Ring:
    case cNoteKind::Connected:
    case cNoteKind::DoorOpened:
    case cNoteKind::Missed:
        break;
    case cNoteKind::Summary:
        note.actions.clear();
        addAction(note.actions, QStringLiteral("default"),
                  QCoreApplication::translate("cDesktopNotifier", "Show overview"));
        addAction(note.actions, QStringLiteral("overview"),
                  QCoreApplication::translate("cDesktopNotifier", "Show overview"));
        if (content.count > 0) {
            note.summary = QCoreApplication::translate("cDesktopNotifier", "%n doors ringing", nullptr, content.count);
            if (content.missed > 0)
                note.body = QCoreApplication::translate("cDesktopNotifier", "%n doors with missed rings", nullptr,
                                                        content.missed) +
                            QLatin1Char('\n');
            note.hints.insert(QStringLiteral("urgency"), QVariant::fromValue(urgencyCritical));
            note.hints.insert(QStringLiteral("category"), QStringLiteral("call.incoming"));
        } else {
            note.summary =
                QCoreApplication::translate("cDesktopNotifier", "%n doors with missed rings", nullptr, content.missed);
            note.hints.insert(QStringLiteral("urgency"), QVariant::fromValue(urgencyNormal));
            note.hints.insert(QStringLiteral("category"), QStringLiteral("call.unanswered"));
        }
        // The individual notifications already rang.
        note.hints.insert(QStringLiteral("suppress-sound"), true);
        note.body += content.name;
        break;
    }
    note.summary = clipText(note.summary, noteSummaryMax);
    note.body = clipText(note.body, noteBodyMax);
    // Only device texts could hold markup; the program's own texts hold none, so the whole may be escaped.
    if (markup) {
        note.summary = note.summary.toHtmlEscaped();
        note.body = note.body.toHtmlEscaped();
    }
    if (!desktopEntry.isEmpty())
        note.hints.insert(QStringLiteral("desktop-entry"), desktopEntry);
    return note;
}
