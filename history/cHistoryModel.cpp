/*
 * Feeds a table view with stored events, newest first, a page at a time, and words their English
 * details in the operator's language. setFilter replaces the rows, fetchMore appends events older
 * than the last row, and refreshNewer puts newer ones on top, from the store or, for a source
 * without one, by merging a newly asked first page. Answers may come late, so the callbacks carry
 * the generation number of their request and are dropped once setFilter has raised it. Translation
 * happens when data() is asked for a cell, so m_rows keeps the stored wording.
 */
#include "history/cHistoryModel.h"

#include "base/DeviceRules.h"

#include <QBrush>
#include <QColor>
#include <QCoreApplication>
#include <QFont>
#include <QPointer>
#include <QRegularExpression>

cHistoryModel::cHistoryModel(cHistorySource *source, QObject *parent) : QAbstractTableModel(parent), m_source(source)
{}

void cHistoryModel::setProblem(const QString &problem)
{
    // The signal tells of changes only, so a source that keeps failing with the same text is
    // reported once.
    if (problem == m_problem)
        return;
    m_problem = problem;
    emit problemChanged(problem);
}

void cHistoryModel::setFilter(const cHistoryFilter &filter)
{
    m_filter = filter;
    m_fetching = true;
    // Must change before the request, since a local answer runs inside the call below and compares
    // it. Answers to older requests then no longer match, however late they come.
    const quint64 generation = ++m_generation;
    // A local file answers before this returns, a gateway later; either way the rows change in one reset.
    m_source->events(m_filter, std::nullopt, pageSize,
                     [self = QPointer<cHistoryModel>(this), generation](const cHistorySource::EventPage &page) {
                         // The guarded pointer is null when the model was destroyed before the
                         // answer came. A stale answer must not clear m_fetching, which the newer
                         // setFilter has set for its own request.
                         if (!self || generation != self->m_generation)
                             return;
                         self->beginResetModel();
                         self->m_fetching = false;
                         self->m_lastId = page.lastId;
                         self->m_rows = page.rows;
                         // A full page is taken as a sign of more. If exactly 200 events exist,
                         // one further request comes back empty and ends the paging. After a
                         // failed read there is no last row to go on from, so paging stays off.
                         self->m_more = page.problem.isEmpty() && page.rows.size() == pageSize;
                         self->endResetModel();
                         self->setProblem(page.problem);
                     });
}

void cHistoryModel::refreshNewer()
{
    if (m_fetching)
        return;
    if (cHistoryStore *store = m_source->store()) {
        const qint64 last = store->lastId();
        if (last <= m_lastId)
            return;
        const QList<cStoredEvent> newer = store->newerThan(m_filter, m_lastId);
        // Moves on even when nothing matched, so events the filter rejects are not searched again.
        // It has to follow newerThan, which needs the old mark.
        m_lastId = last;
        if (newer.isEmpty())
            return;
        beginInsertRows({}, 0, int(newer.size()) - 1);
        m_rows = newer + m_rows;
        endInsertRows();
        return;
    }
    const quint64 generation = m_generation;
    m_source->events(m_filter, std::nullopt, pageSize,
                     [self = QPointer<cHistoryModel>(this), generation](const cHistorySource::EventPage &page) {
                         if (self && generation == self->m_generation)
                             self->mergeNewest(page);
                     });
}

void cHistoryModel::mergeNewest(const cHistorySource::EventPage &page)
{
    if (!page.problem.isEmpty()) {
        setProblem(page.problem);
        return;
    }
    // Stored ids grow, so the top row's id separates new from known: with 80 on top, a page of 83,
    // 81, 80 adds 83 and 81. Zero lets an empty table take the whole page.
    const qint64 top = m_rows.isEmpty() ? 0 : m_rows.first().id;
    QList<cStoredEvent> newer;
    for (const cStoredEvent &row : page.rows) {
        if (row.id <= top)
            break;
        newer << row;
    }
    // A page of only new events may leave a gap above the old rows, which nothing would fill
    // later, as fetchMore reads on from the last row only.
    if (!m_problem.isEmpty() || m_rows.isEmpty() || newer.size() == pageSize) {
        // More came than one page holds, or nothing was shown: start again from this page.
        beginResetModel();
        m_rows = page.rows;
        // Worked out anew because the older rows were dropped, even if the end had been reached
        // before.
        m_more = page.rows.size() == pageSize;
        endResetModel();
        setProblem(QString());
        return;
    }
    if (newer.isEmpty())
        return;
    beginInsertRows({}, 0, int(newer.size()) - 1);
    m_rows = newer + m_rows;
    endInsertRows();
}

int cHistoryModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int cHistoryModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString cHistoryModel::kindName(cEventKind kind)
{
    // Indexed by the enum's value, so a new kind needs its name at the same position. A number
    // outside the list gives an empty text.
    static const char *const names[eventKindCount] = {
        QT_TRANSLATE_NOOP("cHistoryModel", "Ring"),       QT_TRANSLATE_NOOP("cHistoryModel", "Answered"),
        QT_TRANSLATE_NOOP("cHistoryModel", "Refused"),    QT_TRANSLATE_NOOP("cHistoryModel", "Missed"),
        QT_TRANSLATE_NOOP("cHistoryModel", "Call"),       QT_TRANSLATE_NOOP("cHistoryModel", "Connected"),
        QT_TRANSLATE_NOOP("cHistoryModel", "Ended"),      QT_TRANSLATE_NOOP("cHistoryModel", "Door"),
        QT_TRANSLATE_NOOP("cHistoryModel", "Unanswered"), QT_TRANSLATE_NOOP("cHistoryModel", "Offline"),
        QT_TRANSLATE_NOOP("cHistoryModel", "Online"),     QT_TRANSLATE_NOOP("cHistoryModel", "Command")};
    const int i = int(kind);
    return i >= 0 && i < eventKindCount ? QCoreApplication::translate("cHistoryModel", names[i]) : QString();
}

namespace {

// A word of the client's own inside a patterned detail, in the operator's language; a word it does not
// know (a device's own text) stays as it is.
QString ownWord(const QString &word)
{
    static const char *const words[] = {
        // What was pressed, and where (commands from outside the main window).
        QT_TRANSLATE_NOOP("cHistoryModel", "call"),
        QT_TRANSLATE_NOOP("cHistoryModel", "accept"),
        QT_TRANSLATE_NOOP("cHistoryModel", "refuse"),
        QT_TRANSLATE_NOOP("cHistoryModel", "open-door"),
        QT_TRANSLATE_NOOP("cHistoryModel", "hang-up"),
        QT_TRANSLATE_NOOP("cHistoryModel", "block"),
        QT_TRANSLATE_NOOP("cHistoryModel", "unblock"),
        QT_TRANSLATE_NOOP("cHistoryModel", "seen"),
        // Done at a desk where the gateway lets desks manage the devices.
        QT_TRANSLATE_NOOP("cHistoryModel", "added"),
        QT_TRANSLATE_NOOP("cHistoryModel", "edited"),
        QT_TRANSLATE_NOOP("cHistoryModel", "removed"),
        QT_TRANSLATE_NOOP("cHistoryModel", "frame"),
        QT_TRANSLATE_NOOP("cHistoryModel", "tray"),
        QT_TRANSLATE_NOOP("cHistoryModel", "notification"),
        QT_TRANSLATE_NOOP("cHistoryModel", "overview"),
        QT_TRANSLATE_NOOP("cHistoryModel", "mqtt"),
        QT_TRANSLATE_NOOP("cHistoryModel", "home automation"),
        // What switched a relay or an input.
        QT_TRANSLATE_NOOP("cHistoryModel", "Unknown"),
        QT_TRANSLATE_NOOP("cHistoryModel", "Remote"),
        QT_TRANSLATE_NOOP("cHistoryModel", "Keypad"),
    };
    // The comparison is exact, case included, and the translation context must be the one the
    // words were marked with above.
    for (const char *known : words) {
        if (word == QLatin1String(known))
            return QCoreApplication::translate("cHistoryModel", known);
    }
    // detailText relies on this: a first word that comes back unchanged means the text is not
    // treated as a command.
    return word;
}

// "Relay 1 (Door) activated for 2 seconds", "I/O 2 switched on by DTMF (Call Index: 5)".
QString switchedText(const QRegularExpressionMatch &m)
{
    // Groups of the `switched` pattern: 1 is "Relay" or "I/O", 2 the number, 3 the name in
    // brackets, 4 the whole action, 5 the seconds, 6 the whole "by" part, 7 what switched it, 8
    // the call index.
    const QString what = m.captured(1).startsWith(QLatin1String("Relay"))
                             ? QCoreApplication::translate("cHistoryModel", "Relay %1").arg(m.captured(2))
                             : QCoreApplication::translate("cHistoryModel", "I/O %1").arg(m.captured(2));
    // Group 3 brings its own leading space and is empty without a name: "Relay 1" + " (Door)".
    const QString subject = what + m.captured(3);
    QString text;
    if (m.captured(4) == QLatin1String("switched on"))
        text = QCoreApplication::translate("cHistoryModel", "%1 switched on").arg(subject);
    else if (m.captured(4) == QLatin1String("switched off"))
        text = QCoreApplication::translate("cHistoryModel", "%1 switched off").arg(subject);
    else
        text = QCoreApplication::translate("cHistoryModel", "%1 activated for %2 seconds").arg(subject, m.captured(5));
    // The "by" part is optional. For " by DTMF (Call Index: 5)" group 7 is DTMF, which ownWord
    // leaves as it is. Passing all three texts in one arg() call keeps a percent sign in a
    // device's text from being taken for a placeholder.
    if (m.hasCaptured(6) && !m.captured(6).isEmpty())
        text = QCoreApplication::translate("cHistoryModel", "%1 by %2 (Call Index: %3)")
                   .arg(text, ownWord(m.captured(7)), m.captured(8));
    return text;
}

} // namespace

QString cHistoryModel::detailText(const QString &stored)
{
    // The client's own detail texts, shown in the operator's language; History.db keeps them in English.
    static const char *const own[] = {
        QT_TRANSLATE_NOOP("cHistoryModel", "after timeout"),
        QT_TRANSLATE_NOOP("cHistoryModel", "after reset"),
        QT_TRANSLATE_NOOP("cHistoryModel", "no datagram for 30 s"),
        QT_TRANSLATE_NOOP("cHistoryModel", "blocked"),
    };
    // Whole texts come first; "blocked" alone has no colon and would not match the pattern further
    // down. The patterns are static, so they are built once although this runs for each cell
    // drawn.
    for (const char *text : own) {
        if (stored == QLatin1String(text))
            return QCoreApplication::translate("cHistoryModel", text);
    }
    // The texts made of the client's words around a device's values.
    static const QRegularExpression callIndex(QStringLiteral("^Call Index: (\\d+)$"));
    // The option lets the dot match line breaks, so a reason of several lines is still recognised.
    static const QRegularExpression blocked(QStringLiteral("^blocked: (.*)$"),
                                            QRegularExpression::DotMatchesEverythingOption);
    // The name group is greedy and may hold brackets itself: "Relay 1 (Gate (rear)) switched on"
    // gives " (Gate (rear))". Only numbers 1 and 2 match; other texts are shown as stored.
    static const QRegularExpression switched(
        QStringLiteral("^(Relay|I/O) ([12])( \\(.*\\))? (switched on|switched off|activated for (\\d+) seconds)"
                       "( by (\\S+) \\(Call Index: ([^)]*)\\))?$"));
    static const QRegularExpression command(QStringLiteral("^(\\S+) via (.+)$"));
    static const QRegularExpression atDesk(QStringLiteral("^(\\S+) at (.+)$"));
    if (const auto m = callIndex.match(stored); m.hasMatch())
        return tr("Call Index: %1").arg(m.captured(1));
    if (const auto m = blocked.match(stored); m.hasMatch())
        return tr("blocked: %1").arg(m.captured(1));
    if (const auto m = switched.match(stored); m.hasMatch())
        return switchedText(m);
    // The pattern alone would also catch a device's own sentence with "via" in it, so the first
    // word must be one ownWord translates. Where translation leaves that word the same, the stored
    // text is returned. The second part may have several words, as in "call via home automation".
    if (const auto m = command.match(stored); m.hasMatch() && ownWord(m.captured(1)) != m.captured(1))
        return tr("%1 via %2").arg(ownWord(m.captured(1)), ownWord(m.captured(2)));
    // Pressed at another desk of the site: the desk's name is the operator's own.
    if (const auto m = atDesk.match(stored); m.hasMatch() && ownWord(m.captured(1)) != m.captured(1))
        return tr("%1 at %2").arg(ownWord(m.captured(1)), m.captured(2));
    return stored;
}

QVariant cHistoryModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const cEvent &e = m_rows.at(index.row()).event;
    // Goes by the event's own kind, so only the row that records the miss is marked, not the ring
    // before it.
    const bool missed = e.kind == cEventKind::Missed;
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case TimeColumn:
            return e.time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        case DeviceColumn:
            return e.deviceName.isEmpty()
                       ? e.deviceIp
                       : DeviceRules::shownName(e.deviceName) + QStringLiteral(" (") + e.deviceIp + u')';
        case EventColumn:
            return kindName(e.kind);
        case DetailColumn:
            return detailText(e.detail);
        default:
            return {};
        }
    case Qt::ToolTipRole:
        return index.column() == TimeColumn ? e.isoTime() : QVariant();
    case Qt::BackgroundRole:
        // A visitor nobody answered is what the operator looks for first.
        return missed ? QBrush(QColor(255, 214, 214)) : QVariant();
    case Qt::ForegroundRole:
        // The pale red holds dark text only: a dark palette's light text would vanish on it.
        return missed ? QBrush(Qt::black) : QVariant();
    case Qt::FontRole:
        if (missed) {
            QFont font;
            font.setBold(true);
            return font;
        }
        return {};
    default:
        return {};
    }
}

QVariant cHistoryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case TimeColumn:
        return tr("Time");
    case DeviceColumn:
        return tr("Device");
    case EventColumn:
        return tr("Event");
    case DetailColumn:
        return tr("Detail");
    default:
        return {};
    }
}

bool cHistoryModel::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && m_more;
}

void cHistoryModel::fetchMore(const QModelIndex &parent)
{
    // The empty check protects last() below, which needs a row to continue from.
    if (parent.isValid() || !m_more || m_rows.isEmpty() || m_fetching)
        return;
    m_fetching = true;
    const quint64 generation = m_generation;
    // Reading on from a row instead of a count keeps pages aligned when refreshNewer has put
    // events on top meanwhile.
    m_source->events(m_filter, m_rows.last(), pageSize,
                     [self = QPointer<cHistoryModel>(this), generation](const cHistorySource::EventPage &page) {
                         if (!self || generation != self->m_generation)
                             return;
                         // Cleared before the problem is looked at; otherwise one failure would
                         // block further pages and refreshes until the next setFilter.
                         self->m_fetching = false;
                         self->setProblem(page.problem);
                         // A failed page is asked for again on the next scroll.
                         if (!page.problem.isEmpty())
                             return;
                         const QList<cStoredEvent> &more = page.rows;
                         self->m_more = more.size() == pageSize;
                         if (more.isEmpty())
                             return;
                         // Both ends are row numbers after the insertion: 200 rows and 150 more
                         // give 200 to 349. An empty page returned above, as its range would end
                         // before it starts.
                         self->beginInsertRows({}, int(self->m_rows.size()),
                                               int(self->m_rows.size() + more.size()) - 1);
                         self->m_rows += more;
                         self->endInsertRows();
                     });
}
