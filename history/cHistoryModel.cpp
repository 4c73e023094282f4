#include "history/cHistoryModel.h"

#include "base/DeviceRules.h"

#include <QBrush>
#include <QColor>
#include <QCoreApplication>
#include <QFont>
#include <QRegularExpression>

cHistoryModel::cHistoryModel(cHistoryStore *store, QObject *parent) : QAbstractTableModel(parent), m_store(store)
{}

void cHistoryModel::setFilter(const cHistoryFilter &filter)
{
    // Written before the reset begins, so a listener of the write never meets a reset half done.
    if (m_store)
        m_store->flush();
    beginResetModel();
    m_filter = filter;
    m_lastId = m_store ? m_store->lastId() : 0;
    m_rows = m_store ? m_store->page(m_filter, std::nullopt, pageSize) : QList<cStoredEvent>();
    m_more = m_rows.size() == pageSize;
    endResetModel();
}

void cHistoryModel::refreshNewer()
{
    if (!m_store)
        return;
    const qint64 last = m_store->lastId();
    if (last <= m_lastId)
        return;
    const QList<cStoredEvent> newer = m_store->newerThan(m_filter, m_lastId);
    m_lastId = last;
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
    for (const char *known : words) {
        if (word == QLatin1String(known))
            return QCoreApplication::translate("cHistoryModel", known);
    }
    return word;
}

// "Relay 1 (Door) activated for 2 seconds", "I/O 2 switched on by DTMF (Call Index: 5)".
QString switchedText(const QRegularExpressionMatch &m)
{
    const QString what = m.captured(1).startsWith(QLatin1String("Relay"))
                             ? QCoreApplication::translate("cHistoryModel", "Relay %1").arg(m.captured(2))
                             : QCoreApplication::translate("cHistoryModel", "I/O %1").arg(m.captured(2));
    const QString subject = what + m.captured(3);
    QString text;
    if (m.captured(4) == QLatin1String("switched on"))
        text = QCoreApplication::translate("cHistoryModel", "%1 switched on").arg(subject);
    else if (m.captured(4) == QLatin1String("switched off"))
        text = QCoreApplication::translate("cHistoryModel", "%1 switched off").arg(subject);
    else
        text = QCoreApplication::translate("cHistoryModel", "%1 activated for %2 seconds").arg(subject, m.captured(5));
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
    for (const char *text : own) {
        if (stored == QLatin1String(text))
            return QCoreApplication::translate("cHistoryModel", text);
    }
    // The texts made of the client's words around a device's values.
    static const QRegularExpression callIndex(QStringLiteral("^Call Index: (\\d+)$"));
    static const QRegularExpression blocked(QStringLiteral("^blocked: (.*)$"),
                                            QRegularExpression::DotMatchesEverythingOption);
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
    if (parent.isValid() || !m_more || m_rows.isEmpty() || !m_store)
        return;
    const QList<cStoredEvent> more = m_store->page(m_filter, m_rows.last(), pageSize);
    m_more = more.size() == pageSize;
    if (more.isEmpty())
        return;
    beginInsertRows({}, int(m_rows.size()), int(m_rows.size() + more.size()) - 1);
    m_rows += more;
    endInsertRows();
}
