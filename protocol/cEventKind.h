#pragma once

#include <QLatin1String>
#include <QMetaType>
#include <QStringView>

#include <optional>

// What happened at a device, as the history, its export and the alerts name it. The texts are stored
// in History.db and written to CSV files: never change one, only add.
enum class cEventKind : quint8 {
    Ring,       // the device starts ringing; detail: the call number or caller it shows
    Answered,   // that ring was accepted from this client
    Refused,    // that ring was refused from this client
    Missed,     // the ring ended without the call being connected (and was not refused)
    Call,       // an outgoing call placed from this client; detail: the call index
    Connected,  // a ringing or calling device is now connected
    Ended,      // a call (out, connected or refused) ended
    Door,       // a door or relay opening reported by the device; detail: which relay, how long
    Unanswered, // a frame the device never acknowledged; detail: its key, passcode masked
    Offline,    // watchdog timeout
    Online,     // heard again after a timeout or a reset
    Command,    // a command given from outside the main window; detail: which, and where from
};

inline constexpr int eventKindCount = int(cEventKind::Command) + 1;

inline QLatin1String eventKindText(cEventKind kind)
{
    static constexpr const char *texts[eventKindCount] = {"ring",       "answered",  "refused", "missed",
                                                          "call",       "connected", "ended",   "door",
                                                          "unanswered", "offline",   "online",  "command"};
    const int i = int(kind);
    return i >= 0 && i < eventKindCount ? QLatin1String(texts[i]) : QLatin1String();
}

inline std::optional<cEventKind> eventKindFromText(QStringView text)
{
    for (int i = 0; i < eventKindCount; ++i) {
        if (text == eventKindText(cEventKind(i)))
            return cEventKind(i);
    }
    return std::nullopt;
}

Q_DECLARE_METATYPE(cEventKind)
