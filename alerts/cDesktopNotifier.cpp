#include "alerts/cDesktopNotifier.h"

#include "base/NoFollowFile.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QIODevice>
#include <QStandardPaths>

#include <QFile>

#include <algorithm>
#include <chrono>

namespace {

// The benchmarks time a ring from its datagram to the moment a notification is asked for it
// (tools/perf.sh desk-latency): DOORLINX_PERF_RING_FILE names a file that gets one line per ring,
// the wall clock in ns and the device's address. Nothing is written without it.
void traceRing(const QString &ip)
{
    static const QString name = qEnvironmentVariable("DOORLINX_PERF_RING_FILE");
    if (name.isEmpty())
        return;
    static QFile file(name);
    static const bool opened = file.open(QIODevice::WriteOnly | QIODevice::Append);
    if (!opened)
        return;
    const auto ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch());
    file.write(QByteArray::number(qint64(ns.count())) + ' ' + ip.toLatin1() + '\n');
    file.flush();
}

} // namespace

cDesktopNotifier::cDesktopNotifier(const QString &desktopEntry, QObject *parent)
    : cDesktopNotifier(QDBusConnection::sessionBus(), desktopEntry, parent)
{}

cDesktopNotifier::cDesktopNotifier(const QDBusConnection &bus, const QString &desktopEntry, QObject *parent)
    : QObject(parent), m_bus(bus), m_desktopEntry(desktopEntry)
{
    m_flushTimer.setSingleShot(true);
    m_flushTimer.setInterval(0);
    connect(&m_flushTimer, &QTimer::timeout, this, &cDesktopNotifier::flush);
    // Without a bus nothing is subscribed and m_ready stays false. alertChanged() and
    // missedChanged() test the same condition, so no entries pile up that could never be shown.
    if (!m_bus.isConnected())
        return;
    const QString s = QLatin1String(service), p = QLatin1String(path), i = QLatin1String(interface);
    m_bus.connect(s, p, i, QStringLiteral("ActionInvoked"), this, SLOT(actionInvoked(uint, QString)));
    m_bus.connect(s, p, i, QStringLiteral("NotificationClosed"), this, SLOT(notificationClosed(uint, uint)));
    m_watcher = new QDBusServiceWatcher(s, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &, const QString &owner) { serviceChanged(owner); });
    // Whether a service is there already is learnt from its answer, without waiting for it.
    askCapabilities();
}

cDesktopNotifier::~cDesktopNotifier()
{
    for (Note &entry : m_notes) {
        if (entry.slot != Slot::Missed && entry.slot != Slot::MissedSummary)
            close(entry);
    }
}

QString cDesktopNotifier::keyOf(Slot slot, const QString &ip)
{
    return QString(QChar(u'0' + int(slot))) + ip;
}

cDesktopNotifier::Note &cDesktopNotifier::note(Slot slot, const QString &ip)
{
    // operator[] inserts a default entry for a new key, which can move the others in the hash. No
    // pointer or reference to an entry may be kept across a call of note().
    Note &entry = m_notes[keyOf(slot, ip)];
    entry.ip = ip;
    entry.slot = slot;
    return entry;
}

// Example: after a missed-rings notification was dismissed at count 2, an update with 2 keeps it
// away, 3 brings it back, and 0 clears the dismissal together with the wish to show it.
void cDesktopNotifier::want(Note &entry, bool wanted, const cNoteContent &content)
{
    // A new number is drawn only on the step from unwanted to wanted, so later updates do not push
    // an entry behind others.
    if (wanted && !entry.wanted)
        entry.order = ++m_nextOrder;
    // A dismissed notification comes back only with news: another state, or more of it.
    if (!wanted || content.kind != entry.content.kind || content.count > entry.content.count)
        entry.dismissed = false;
    entry.wanted = wanted;
    if (wanted)
        entry.content = content;
}

void cDesktopNotifier::alertChanged(QString ip, QString name, cRingAlert alert, QString detail)
{
    if (alert == cRingAlert::Ringing)
        traceRing(ip);
    if (!m_bus.isConnected())
        return;
    cNoteContent content;
    content.kind = alert == cRingAlert::Ringing ? cNoteKind::Ring : cNoteKind::Connected;
    content.name = name;
    content.detail = detail;
    want(note(Slot::Call, ip), alert != cRingAlert::None, content);
    schedule();
}

void cDesktopNotifier::missedChanged(QString ip, QString name, int count, bool callable, QList<cMissedRing> rings)
{
    if (!m_bus.isConnected())
        return;
    cNoteContent content;
    content.kind = cNoteKind::Missed;
    content.name = name;
    content.count = count;
    content.callable = callable;
    content.rings = rings;
    want(note(Slot::Missed, ip), count > 0, content);
    schedule();
}

void cDesktopNotifier::doorOpened(QString ip)
{
    auto it = m_notes.find(keyOf(Slot::Call, ip));
    if (it == m_notes.end() || !it->wanted || it->content.kind == cNoteKind::Ring ||
        it->content.kind == cNoteKind::Answered)
        return;
    it->content.kind = cNoteKind::DoorOpened;
    schedule();
    QTimer::singleShot(doorOpenedMs, this, [this, ip] {
        auto back = m_notes.find(keyOf(Slot::Call, ip));
        if (back == m_notes.end() || back->content.kind != cNoteKind::DoorOpened)
            return;
        back->content.kind = cNoteKind::Connected;
        schedule();
    });
}

void cDesktopNotifier::answeredElsewhere(QString ip, QString name, QString where)
{
    if (!m_bus.isConnected())
        return;
    cNoteContent content;
    content.kind = cNoteKind::Answered;
    content.name = name;
    content.detail = where;
    // In the ring's own place, so the withdrawn ring is replaced, not joined by a second one.
    Note &entry = note(Slot::Call, ip);
    want(entry, true, content);
    schedule();
    // Not every service honours an expiry: it goes from here too, unless something newer took its place.
    const quint64 order = entry.order;
    QTimer::singleShot(noteAnsweredMs, this, [this, ip, order] {
        auto it = m_notes.find(keyOf(Slot::Call, ip));
        if (it == m_notes.end() || it->order != order || it->content.kind != cNoteKind::Answered)
            return;
        want(*it, false, cNoteContent());
        schedule();
    });
}

void cDesktopNotifier::schedule()
{
    if (!m_flushTimer.isActive())
        m_flushTimer.start();
}

void cDesktopNotifier::flush()
{
    if (!m_ready)
        return;
    // Both made before a reference is kept: an insertion may move the others.
    note(Slot::Summary, QString());
    Note &missedSummary = note(Slot::MissedSummary, QString());
    Note &summary = note(Slot::Summary, QString());
    const auto isSummary = [](const Note &entry) {
        return entry.slot == Slot::Summary || entry.slot == Slot::MissedSummary;
    };
    // Insertions are over: the pointers below stay valid.
    QList<Note *> candidates;
    for (Note &entry : m_notes) {
        if (!isSummary(entry) && entry.wanted && !entry.dismissed)
            candidates.append(&entry);
    }
    // Rings before calls taken before missed rings before rings taken elsewhere, then first come
    // first served: the visitor who has waited longest is never the one left to the summary, and a
    // shown one keeps its place.
    const auto rank = [](const Note *entry) {
        if (entry->slot == Slot::Missed)
            return 2;
        if (entry->content.kind == cNoteKind::Answered)
            return 3;
        return entry->content.kind == cNoteKind::Ring ? 0 : 1;
    };
    std::sort(candidates.begin(), candidates.end(), [&rank](const Note *a, const Note *b) {
        return rank(a) != rank(b) ? rank(a) < rank(b) : a->order < b->order;
    });
    const auto show = [this](Note &entry, bool shown) {
        if (entry.pending)
            return; // its answer flushes again
        if (shown && (entry.id == 0 || entry.sent != entry.content))
            notify(keyOf(entry.slot, entry.ip), entry);
        else if (!shown && entry.id != 0)
            close(entry);
    };
    // Each device is counted once: in a notification of its own or in a summary, never in both.
    QStringList restRinging, restMissed;
    for (int i = 0; i < candidates.size(); ++i) {
        Note &entry = *candidates.at(i);
        show(entry, i < noteSlots);
        if (i < noteSlots)
            continue;
        if (entry.slot == Slot::Missed)
            restMissed << entry.content.name;
        else if (entry.content.kind == cNoteKind::Ring)
            restRinging << entry.content.name;
    }
    for (Note &entry : m_notes) {
        if (!isSummary(entry) && (!entry.wanted || entry.dismissed))
            show(entry, false);
    }
    cNoteContent rings;
    rings.kind = cNoteKind::Summary;
    rings.name = restRinging.join(QStringLiteral(", "));
    rings.count = int(restRinging.size());
    want(summary, !restRinging.isEmpty(), rings);
    show(summary, summary.wanted && !summary.dismissed);
    cNoteContent misses;
    misses.kind = cNoteKind::Summary;
    misses.name = restMissed.join(QStringLiteral(", "));
    misses.missed = int(restMissed.size());
    want(missedSummary, !restMissed.isEmpty(), misses);
    show(missedSummary, missedSummary.wanted && !missedSummary.dismissed);
    for (auto it = m_notes.begin(); it != m_notes.end();) {
        if (!it->wanted && !it->pending && it->id == 0)
            it = m_notes.erase(it);
        else
            ++it;
    }
    recordLasting();
}

void cDesktopNotifier::notify(const QString &key, Note &entry)
{
    const cNotification shown = composeNotification(entry.content, m_markup, m_desktopEntry);
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(service), QLatin1String(path),
                                                       QLatin1String(interface), QStringLiteral("Notify"));
    call << QStringLiteral("Doorlinx") << entry.id << m_desktopEntry << shown.summary << shown.body << shown.actions
         << shown.hints << shown.timeout;
    QStringList offered;
    cCallButton button;
    for (const QString &key : noteActionKeys(entry.content)) {
        if (callButtonFromKey(key, &button))
            offered << key;
    }
    entry.newKeys.clear();
    if (!entry.offered.isEmpty()) {
        for (const QString &key : std::as_const(offered)) {
            if (!entry.offered.contains(key))
                entry.newKeys << key;
        }
    }
    entry.offered = offered;
    entry.newKeysHeld = QDeadlineTimer(actionHoldMs);
    entry.sent = entry.content;
    entry.pending = true;
    const quint64 generation = m_generation;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, key, generation](QDBusPendingCallWatcher *w) { notifyAnswered(key, generation, w); });
}

void cDesktopNotifier::notifyAnswered(const QString &key, quint64 generation, QDBusPendingCallWatcher *watcher)
{
    watcher->deleteLater();
    // An answer of a service that has gone since names an id of nothing shown now.
    if (generation != m_generation)
        return;
    auto it = m_notes.find(key);
    if (it == m_notes.end())
        return;
    it->pending = false;
    const QDBusPendingReply<uint> reply = *watcher;
    if (reply.isError() || reply.value() == 0) {
        // Not asked again until there is news, so a failing service is not called in a loop.
        if (it->id != 0)
            m_keyOfId.remove(it->id);
        it->id = 0;
        it->sent = cNoteContent();
        it->dismissed = it->wanted;
    } else {
        const uint id = reply.value();
        if (it->id != 0 && it->id != id && m_keyOfId.value(it->id) == key)
            m_keyOfId.remove(it->id);
        // The service closes a notification before it gives its id again, and says so first, so an
        // id another notification still holds is the service's fault. Whatever it shows under that
        // id could be either notification: an action on it acts on neither, for as long as this
        // service runs, and both keep it, so neither is sent again and again.
        const QString holder = m_keyOfId.value(id);
        if (m_sharedIds.contains(id) || (!holder.isEmpty() && holder != key)) {
            m_sharedIds.insert(id);
            m_keyOfId.remove(id);
        } else {
            m_keyOfId.insert(id, key);
        }
        it->id = id;
    }
    schedule();
}

void cDesktopNotifier::close(Note &entry)
{
    if (entry.id == 0)
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(service), QLatin1String(path),
                                                       QLatin1String(interface), QStringLiteral("CloseNotification"));
    call << entry.id;
    // No answer is awaited, so it also leaves while the program ends.
    m_bus.send(call);
    if (m_keyOfId.value(entry.id) == keyOf(entry.slot, entry.ip))
        m_keyOfId.remove(entry.id);
    entry.id = 0;
    entry.sent = cNoteContent();
}

void cDesktopNotifier::serviceChanged(const QString &owner)
{
    // Whatever was shown went with the old service, and its ids mean nothing to a new one.
    ++m_generation;
    m_keyOfId.clear();
    m_sharedIds.clear();
    for (Note &entry : m_notes) {
        entry.id = 0;
        entry.pending = false;
        entry.dismissed = false;
        entry.sent = cNoteContent();
    }
    m_owner.clear();
    m_ready = false;
    if (!owner.isEmpty())
        askCapabilities();
}

void cDesktopNotifier::askCapabilities()
{
    const quint64 generation = m_generation;
    auto *watcher = new QDBusPendingCallWatcher(
        m_bus.asyncCall(QDBusMessage::createMethodCall(QLatin1String(service), QLatin1String(path),
                                                       QLatin1String(interface), QStringLiteral("GetCapabilities"))),
        this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, generation](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<QStringList> reply = *w;
        if (generation != m_generation || reply.isError())
            return;
        m_owner = reply.reply().service();
        m_markup = reply.value().contains(QStringLiteral("body-markup"));
        if (m_lastingFile.isEmpty() || m_withdrawn) {
            m_ready = true;
            // What rang while there was no service is shown now.
            schedule();
            return;
        }
        auto *idWatcher = new QDBusPendingCallWatcher(
            m_bus.asyncCall(QDBusMessage::createMethodCall(
                QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId"))),
            this);
        connect(idWatcher, &QDBusPendingCallWatcher::finished, this, [this, generation](QDBusPendingCallWatcher *i) {
            i->deleteLater();
            if (generation != m_generation)
                return;
            const QDBusPendingReply<QString> id = *i;
            m_busId = id.isError() ? QString() : id.value();
            withdrawEarlierRun();
            m_ready = true;
            schedule();
        });
    });
}

QString cDesktopNotifier::lastingIdsFile()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/doorlinx-notifications");
}

void cDesktopNotifier::withdrawEarlierRun()
{
    m_withdrawn = true;
    QByteArray text;
    if (m_busId.isEmpty() ||
        NoFollowFile::readRegular(m_lastingFile, qint64(64) * 1024, &text) != NoFollowFile::ReadResult::Read)
        return;
    m_recorded = text;
    // The bus, the service's name on it, then one id a line: only that very service knows the ids.
    const QList<QByteArray> lines = text.split('\n');
    if (lines.size() < 2 || QString::fromUtf8(lines.at(0)) != m_busId || QString::fromUtf8(lines.at(1)) != m_owner)
        return;
    for (qsizetype i = 2; i < lines.size(); ++i) {
        bool ok = false;
        const uint id = lines.at(i).toUInt(&ok);
        if (!ok || id == 0)
            continue;
        QDBusMessage call = QDBusMessage::createMethodCall(
            QLatin1String(service), QLatin1String(path), QLatin1String(interface), QStringLiteral("CloseNotification"));
        call << id;
        m_bus.send(call);
    }
}

void cDesktopNotifier::recordLasting()
{
    if (m_lastingFile.isEmpty() || !m_withdrawn || m_busId.isEmpty())
        return;
    QList<uint> ids;
    for (const Note &entry : std::as_const(m_notes)) {
        if (entry.slot == Slot::Missed && entry.id != 0)
            ids << entry.id;
    }
    std::sort(ids.begin(), ids.end());
    QByteArray text = m_busId.toUtf8() + '\n' + m_owner.toUtf8();
    for (const uint id : std::as_const(ids))
        text += '\n' + QByteArray::number(id);
    if (text == m_recorded)
        return;
    NoFollowFile::Writer file(m_lastingFile, NoFollowFile::Writer::Mode::OwnerOnly);
    if (file.open() && file.device().write(text) == text.size() && file.commit())
        m_recorded = text;
}

void cDesktopNotifier::actionInvoked(uint id, QString key)
{
    // Only the service that showed the notification can speak for it.
    if (calledFromDBus() && message().service() != m_owner)
        return;
    const QString noteKey = m_keyOfId.value(id);
    if (noteKey.isEmpty())
        return;
    const Note &entry = m_notes[noteKey];
    // Only what the notification offers now: a stale button would act on a call that changed.
    if (!noteActionKeys(entry.sent).contains(key))
        return;
    if (entry.newKeys.contains(key) && !entry.newKeysHeld.hasExpired())
        return;
    cCallButton button;
    if (entry.slot == Slot::Summary || entry.slot == Slot::MissedSummary)
        emit overviewInvoked();
    else if (key == QLatin1String("default") || key == QLatin1String("show"))
        emit showInvoked(entry.ip);
    else if (callButtonFromKey(key, &button))
        emit buttonInvoked(entry.ip, button);
}

void cDesktopNotifier::notificationClosed(uint id, uint)
{
    if (calledFromDBus() && message().service() != m_owner)
        return;
    // take() also ends the mapping, since the id is void once the service has closed the
    // notification.
    const QString noteKey = m_keyOfId.take(id);
    if (noteKey.isEmpty())
        return;
    Note &entry = m_notes[noteKey];
    entry.id = 0;
    entry.sent = cNoteContent();
    // Closed by the operator or the service while still wanted: it stays away until there is news.
    entry.dismissed = entry.wanted;
    schedule();
}
