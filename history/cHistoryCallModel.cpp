/*
 * Feeds a table view with calls, newest first, a page at a time. setFilter replaces all rows,
 * fetchMore appends older pages, and refreshNewer updates the top, either from the store or, when
 * the source has none, by merging a newly asked first page. Answers may come after the call that
 * asked for them, so the callbacks compare the generation number that setFilter raises and drop
 * answers to an earlier filter. m_fetching holds back refreshes and further pages while a page is
 * awaited. m_waiting keeps ongoing calls the filter rejects, so that the store refresh can still
 * show them once they end.
 */
#include "history/cHistoryCallModel.h"

#include "base/DeviceRules.h"
#include "history/cHistoryModel.h"

#include <QBrush>
#include <QColor>
#include <QCoreApplication>
#include <QFont>
#include <QHash>
#include <QPointer>

#include <algorithm>

// The source is not owned and has to outlive the model. m_calls keeps the store pointer given at
// this moment; only refreshFromStore uses it, which refreshNewer enters only when the source has a
// store.
cHistoryCallModel::cHistoryCallModel(cHistorySource *source, QObject *parent)
    : QAbstractTableModel(parent), m_source(source), m_calls(source->store())
{}

void cHistoryCallModel::setProblem(const QString &problem)
{
    // Refreshes that fail again for the same reason emit nothing; a read that works passes an
    // empty text, which clears the problem.
    if (problem == m_problem)
        return;
    m_problem = problem;
    emit problemChanged(problem);
}

// Replaces the rows without telling the view, so callers wrap it in a model reset. m_lastId is not
// part of it.
void cHistoryCallModel::takePage(cCallHistory::Page page)
{
    m_rows = std::move(page.calls);
    m_next = page.next;
    m_more = page.more;
    m_waiting = std::move(page.waiting);
}

void cHistoryCallModel::setFilter(const cCallFilter &filter)
{
    m_filter = filter;
    m_fetching = true;
    // Raised before asking, because the answer may run inside the call below. If request 4 is
    // still open when this makes it 5, answer 4 is dropped and leaves m_fetching alone, which by
    // then belongs to request 5.
    const quint64 generation = ++m_generation;
    // A local file answers before this returns, a gateway later; either way the rows change in one reset.
    m_source->calls(m_filter, std::nullopt, pageSize,
                    [self = QPointer<cHistoryCallModel>(this), generation](const cHistorySource::CallPage &page) {
                        if (!self || generation != self->m_generation)
                            return;
                        self->beginResetModel();
                        self->m_fetching = false;
                        self->m_lastId = page.lastId;
                        self->takePage(page.page);
                        self->endResetModel();
                        self->setProblem(page.problem);
                    });
}

int cHistoryCallModel::rowFor(const cCall &call) const
{
    // The binary search relies on rows sorted by start time, then id, both descending. With rows
    // at 10:05, 10:03 and 10:00, a call of 10:02 gets row 2; one older than all gets the row
    // count, which appends it.
    const auto at = std::partition_point(m_rows.cbegin(), m_rows.cend(), [&call](const cCall &row) {
        return row.start.time > call.start.time || (row.start.time == call.start.time && row.id > call.id);
    });
    return int(at - m_rows.cbegin());
}

void cHistoryCallModel::refreshNewer()
{
    // Skipping loses nothing: m_lastId and the rows stay as they are, so the next refresh finds
    // the same news.
    if (m_fetching)
        return;
    if (cHistoryStore *store = m_source->store()) {
        refreshFromStore(store);
        return;
    }
    const quint64 generation = m_generation;
    m_source->calls(m_filter, std::nullopt, pageSize,
                    [self = QPointer<cHistoryCallModel>(this), generation](const cHistorySource::CallPage &page) {
                        if (self && generation == self->m_generation)
                            self->mergeNewest(page);
                    });
}

void cHistoryCallModel::mergeNewest(const cHistorySource::CallPage &page)
{
    if (!page.problem.isEmpty()) {
        setProblem(page.problem);
        return;
    }
    const qint64 top = m_rows.isEmpty() ? 0 : m_rows.first().id;
    QList<cCall> newer;
    for (const cCall &call : page.page.calls) {
        // The page is newest first, so the first known id ends the search: with 120 on top, a page
        // of 125, 123, 120 yields 125 and 123. An empty table has top 0 and takes every row.
        if (call.id <= top)
            break;
        newer << call;
    }
    // When all 200 calls are new, more may lie between the last of them and the first row shown,
    // and prepending would hide that gap. The reset drops older pages too; m_next then comes from
    // this page, so scrolling loads them again.
    if (!m_problem.isEmpty() || m_rows.isEmpty() || newer.size() == pageSize) {
        // More came than one page holds, or nothing was shown: start again from this page.
        beginResetModel();
        takePage(page.page);
        endResetModel();
        setProblem(QString());
        return;
    }
    // The calls shown that the page holds too: their outcome may have changed.
    QHash<qint64, const cCall *> now;
    for (const cCall &call : page.page.calls)
        now.insert(call.id, &call);
    for (int row = 0; row < m_rows.size(); ++row) {
        const cCall *call = now.value(m_rows.at(row).id);
        if (call && (call->outcome != m_rows.at(row).outcome || call->end != m_rows.at(row).end)) {
            m_rows[row] = *call;
            emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
        }
    }
    if (newer.isEmpty())
        return;
    // The last row is inclusive: three new calls are rows 0 to 2. Outcomes were updated before
    // this, while the row numbers still matched.
    beginInsertRows({}, 0, int(newer.size()) - 1);
    m_rows = newer + m_rows;
    endInsertRows();
}

void cHistoryCallModel::refreshFromStore(cHistoryStore *store)
{
    const qint64 last = store->lastId();
    if (last <= m_lastId)
        return;

    // The shown calls that were still going on: their outcome may be known now.
    for (int row = int(m_rows.size()) - 1; row >= 0; --row) {
        // Walking from the bottom up keeps removal simple: taking out row 5 leaves the numbers of
        // rows 4 to 0, still to be visited, unchanged.
        if (m_rows.at(row).outcome != cCallOutcome::Ongoing)
            continue;
        const cCall now = m_calls.callOf(cStoredEvent{m_rows.at(row).id, m_rows.at(row).start});
        if (m_filter.accepts(now)) {
            m_rows[row] = now;
            emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
        } else {
            // A filter for Ongoing alone loses its row here once the call is answered.
            beginRemoveRows({}, row, row);
            m_rows.removeAt(row);
            endRemoveRows();
        }
    }
    // Those the filter left out while they went on.
    QList<cStoredEvent> waiting;
    for (const cStoredEvent &start : std::as_const(m_waiting)) {
        // With a filter for Missed, a waiting ring that was missed gets its row by start time, one
        // still ringing waits on, and one that was refused matches neither branch and is
        // forgotten.
        const cCall now = m_calls.callOf(start);
        if (m_filter.accepts(now)) {
            const int row = rowFor(now);
            beginInsertRows({}, row, row);
            m_rows.insert(row, now);
            endInsertRows();
        } else if (now.outcome == cCallOutcome::Ongoing) {
            waiting << start;
        }
    }
    // The rings and calls begun since the last look, newest first like the rows.
    QList<cCall> added;
    const QList<cStoredEvent> starts = m_calls.startsAfter(m_filter, m_lastId);
    for (const cStoredEvent &start : starts) {
        const cCall call = m_calls.callOf(start);
        if (m_filter.accepts(call))
            added << call;
        else if (call.outcome == cCallOutcome::Ongoing)
            waiting << start;
    }
    m_waiting = std::move(waiting);
    // Moved on only after startsAfter has used the old mark; earlier, the new rings and calls
    // would be passed over.
    m_lastId = last;
    if (added.isEmpty())
        return;
    beginInsertRows({}, 0, int(added.size()) - 1);
    m_rows = added + m_rows;
    endInsertRows();
}

int cHistoryCallModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int cHistoryCallModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString cHistoryCallModel::outcomeName(cCallOutcome outcome)
{
    // Indexed by the enum's value, so the order must follow cCallOutcome. The macro only marks the
    // texts; they are translated at each call below.
    static const char *const names[callOutcomeCount] = {
        QT_TRANSLATE_NOOP("cHistoryCallModel", "Answered"),      QT_TRANSLATE_NOOP("cHistoryCallModel", "Refused"),
        QT_TRANSLATE_NOOP("cHistoryCallModel", "Missed"),        QT_TRANSLATE_NOOP("cHistoryCallModel", "Door opened"),
        QT_TRANSLATE_NOOP("cHistoryCallModel", "Not connected"), QT_TRANSLATE_NOOP("cHistoryCallModel", "Blocked"),
        QT_TRANSLATE_NOOP("cHistoryCallModel", "Ongoing"),       QT_TRANSLATE_NOOP("cHistoryCallModel", "Unknown")};
    const int i = int(outcome);
    return i >= 0 && i < callOutcomeCount ? QCoreApplication::translate("cHistoryCallModel", names[i]) : QString();
}

QString cHistoryCallModel::typeName(bool outgoing)
{
    return outgoing ? tr("Outgoing call") : tr("Ring");
}

QString cHistoryCallModel::durationText(qint64 ms)
{
    if (ms < 0)
        return {};
    // Rounds to the nearest second: 41500 ms becomes 42 and shows "0:42". 3723000 ms gives 3723 s,
    // so h = 1, m = 62 % 60 = 2, s = 3 and "1:02:03".
    const qint64 seconds = (ms + 500) / 1000;
    const qint64 h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
    if (h > 0)
        return QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QLatin1Char('0')).arg(s, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(m).arg(s, 2, 10, QLatin1Char('0'));
}

QVariant cHistoryCallModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const cCall &call = m_rows.at(index.row());
    const cEvent &e = call.start;
    const bool missed = call.outcome == cCallOutcome::Missed;
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case StartColumn:
            return e.time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        case DeviceColumn:
            return e.deviceName.isEmpty()
                       ? e.deviceIp
                       : DeviceRules::shownName(e.deviceName) + QStringLiteral(" (") + e.deviceIp + u')';
        case TypeColumn:
            return typeName(call.outgoing());
        case OutcomeColumn:
            return outcomeName(call.outcome);
        case DurationColumn:
            return durationText(call.durationMs());
        case DetailColumn:
            return cHistoryModel::detailText(e.detail);
        default:
            return {};
        }
    case Qt::TextAlignmentRole:
        return index.column() == DurationColumn ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    case Qt::ToolTipRole:
        return index.column() == StartColumn ? e.isoTime() : QVariant();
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

QVariant cHistoryCallModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case StartColumn:
        return tr("Start");
    case DeviceColumn:
        return tr("Device");
    case TypeColumn:
        return tr("Type");
    case OutcomeColumn:
        return tr("Outcome");
    case DurationColumn:
        return tr("Duration");
    case DetailColumn:
        return tr("Call Number");
    default:
        return {};
    }
}

bool cHistoryCallModel::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && m_more;
}

void cHistoryCallModel::fetchMore(const QModelIndex &parent)
{
    if (parent.isValid() || !m_more || m_fetching)
        return;
    m_fetching = true;
    const quint64 generation = m_generation;
    // Continues from the last ring or call looked at, not from the last row: with a rare outcome,
    // many rejected ones may lie after the last match and would be read again.
    m_source->calls(m_filter, m_next, pageSize,
                    [self = QPointer<cHistoryCallModel>(this), generation](const cHistorySource::CallPage &answer) {
                        if (!self || generation != self->m_generation)
                            return;
                        self->m_fetching = false;
                        self->setProblem(answer.problem);
                        // A failed page is asked for again on the next scroll.
                        if (!answer.problem.isEmpty())
                            return;
                        const cCallHistory::Page &page = answer.page;
                        // Taken over even when no call matched: the scan limit can end a page
                        // without rows, and only a moved m_next lets the next request get further.
                        self->m_more = page.more;
                        self->m_next = page.next;
                        self->m_waiting += page.waiting;
                        if (page.calls.isEmpty())
                            return;
                        self->beginInsertRows({}, int(self->m_rows.size()),
                                              int(self->m_rows.size() + page.calls.size()) - 1);
                        self->m_rows += page.calls;
                        self->endInsertRows();
                    });
}
