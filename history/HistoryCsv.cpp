/*
 * Turns stored events and derived calls into CSV bytes. Each entry takes the same path: row or
 * callRow lists its texts, record passes them through field and joins them, and write or
 * writeCalls sends the result to the device one entry at a time. The header functions and the row
 * functions must keep the same column order, as they are matched by position alone.
 */
#include "history/HistoryCsv.h"

#include <QIODevice>
#include <QRegularExpression>

namespace HistoryCsv {

namespace {

// The first character decides, and for + and - the rest of the text too. "+49 30 1234" fits the
// number pattern and gives false; "-1+2" does not fit and gives true.
bool looksLikeFormula(const QString &text)
{
    if (text.isEmpty())
        return false;
    const QChar first = text.front();
    if (first == QLatin1Char('=') || first == QLatin1Char('@') || first == QLatin1Char('\t') ||
        first == QLatin1Char('\r'))
        return true;
    if (first != QLatin1Char('+') && first != QLatin1Char('-'))
        return false;
    // Phone numbers such as +49 30 1234 and a lone "-" stay as they are.
    static const QRegularExpression number(QRegularExpression::anchoredPattern(QStringLiteral("[-+]?[0-9 ]*")));
    return !number.match(text).hasMatch();
}

} // namespace

QString field(const QString &text)
{
    // The apostrophe goes on before the check for quoting, so it ends up inside the quotes: =A1,B1
    // becomes "'=A1,B1".
    QString value = looksLikeFormula(text) ? QLatin1Char('\'') + text : text;
    const bool quote = value.contains(QLatin1Char(',')) || value.contains(QLatin1Char('"')) ||
                       value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r'));
    if (!quote)
        return value;
    // Doubled before the outer pair is added, or that pair would be doubled as well.
    value.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + value + QLatin1Char('"');
}

QString record(const QStringList &fields)
{
    QStringList out;
    out.reserve(fields.size());
    for (const QString &f : fields)
        out << field(f);
    return out.join(QLatin1Char(',')) + QStringLiteral("\r\n");
}

QStringList header()
{
    return {QStringLiteral("local_time"), QStringLiteral("utc_time"), QStringLiteral("device_name"),
            QStringLiteral("device_ip"),  QStringLiteral("kind"),     QStringLiteral("detail")};
}

QStringList row(const cStoredEvent &stored)
{
    const cEvent &e = stored.event;
    return {e.time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")),
            e.isoTime(),
            e.deviceName,
            e.deviceIp,
            QString(e.kindText()),
            e.detail};
}

bool write(cHistoryStore &store, const cHistoryFilter &filter, QIODevice &out)
{
    bool ok = out.write(record(header()).toUtf8()) >= 0;
    const bool read = store.forEach(filter, [&](const cStoredEvent &stored) {
        if (ok)
            ok = out.write(record(row(stored)).toUtf8()) >= 0;
    });
    return ok && read;
}

QStringList callHeader()
{
    return {QStringLiteral("local_start"), QStringLiteral("utc_start"), QStringLiteral("device_name"),
            QStringLiteral("device_ip"),   QStringLiteral("type"),      QStringLiteral("outcome"),
            QStringLiteral("duration_s"),  QStringLiteral("detail")};
}

QStringList callRow(const cCall &call)
{
    const cEvent &e = call.start;
    // -1 means no end and leaves the field empty instead of showing 0 seconds; 83250 ms gives
    // 83.250.
    const qint64 ms = call.durationMs();
    return {e.time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")),
            e.isoTime(),
            e.deviceName,
            e.deviceIp,
            QString(e.kindText()),
            QString(callOutcomeText(call.outcome)),
            ms < 0 ? QString() : QString::number(double(ms) / 1000.0, 'f', 3),
            e.detail};
}

bool writeCalls(cCallHistory &calls, const cCallFilter &filter, QIODevice &out)
{
    bool ok = out.write(record(callHeader()).toUtf8()) >= 0;
    // The visitor cannot stop the walk: after a failed write the remaining calls are still
    // derived, but no longer written.
    const bool read = calls.forEach(filter, [&](const cCall &call) {
        if (ok)
            ok = out.write(record(callRow(call)).toUtf8()) >= 0;
    });
    return ok && read;
}

} // namespace HistoryCsv
