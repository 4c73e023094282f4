/*
 * Turns CSV text into checked import rows, and a device list back into CSV. check drives the
 * import: parse splits the text into records, a header row is set aside, unguarded undoes the
 * export's apostrophes, problemOf tests the fields, and a table of addresses refuses repeats. A
 * fault of the whole file goes to *error with an empty list, while a fault of one row stays in
 * that row's problem. write goes the other way with guarded and typedPasscode, so a change to one
 * direction needs its match in the other.
 */
#include "admin/DeviceCsv.h"

#include "base/DeviceRules.h"
#include "history/HistoryCsv.h"
#include "protocol/SIP_Device.h"

#include <QCoreApplication>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace DeviceCsv {

namespace {

// A text that starts with an apostrophe gets one more, so the import can tell its own apostrophe
// from the one put before a text a spreadsheet would run (HistoryCsv::field adds that one).
QString guarded(const QString &text)
{
    return text.startsWith(QLatin1Char('\'')) ? QLatin1Char('\'') + text : text;
}

// The export puts an apostrophe before a text a spreadsheet would run; the import takes it off again.
QString unguarded(const QString &text)
{
    if (!text.startsWith(QLatin1Char('\'')))
        return text;
    // Asks the export itself: if writing the rest would put an apostrophe in front, plain or just
    // inside an opening quote, the first one is dropped. So ''abc becomes 'abc, while 'abc stays
    // whole because abc is written without one.
    const QString rest = text.mid(1);
    const QString written = HistoryCsv::field(rest);
    return written.startsWith(QLatin1Char('\'')) || written.startsWith(QLatin1String("\"'")) ? rest : text;
}

// The passcode as typed: the stored form ends in F padding, which no typed passcode holds.
QString typedPasscode(QString passcode)
{
    while (passcode.endsWith(QLatin1Char('F')))
        passcode.chop(1);
    return passcode;
}

// Returns the first problem found, or an empty string. The count comes first because the later
// tests index up to field 3.
QString problemOf(const QStringList &fields)
{
    if (fields.size() != 4)
        return QCoreApplication::translate("DeviceCsv", "Expected 4 fields (name, address, port, passcode), found %1.")
            .arg(fields.size());
    const QString &name = fields.at(0);
    if (name.isEmpty())
        return QCoreApplication::translate("DeviceCsv", "A name is required.");
    QString nameProblem = DeviceRules::nameProblem(name);
    if (!nameProblem.isEmpty())
        return nameProblem;
    if (!DeviceRules::isDottedIPv4(fields.at(1)))
        return QCoreApplication::translate("DeviceCsv", "The IP address is not a valid IPv4 address.");
    if (!DeviceRules::isValidPort(fields.at(2)))
        return QCoreApplication::translate("DeviceCsv", "The port must be an integer value between 1025 and 65534.");
    // The length is tested before the padding is stripped: 12FF passes as 12, but 12FFF has five
    // characters and is refused.
    if (fields.at(3).size() > 4 || !DeviceRules::isValidPasscode(typedPasscode(fields.at(3))))
        return QCoreApplication::translate(
            "DeviceCsv", "The passcode may only contain up to 4 of the numbers 0-9 and the characters '*' and '#'.");
    return QString();
}

// Needs all four names in order, ignoring case and outer spaces. A valid device row cannot be
// mistaken for it, since "address" is no IPv4 address.
bool isHeader(const QStringList &fields)
{
    if (fields.size() != 4)
        return false;
    const QStringList names = header();
    for (int i = 0; i < 4; ++i) {
        if (unguarded(fields.at(i)).trimmed().compare(names.at(i), Qt::CaseInsensitive) != 0)
            return false;
    }
    return true;
}

} // namespace

QStringList header()
{
    return {QStringLiteral("name"), QStringLiteral("address"), QStringLiteral("port"), QStringLiteral("passcode")};
}

QList<Record> parse(const QByteArray &csv, QString *error, qsizetype limit)
{
    QString text = QString::fromUtf8(csv);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    QList<Record> records;
    Record record{1, {}};
    QString field;
    int line = 1;
    qsizetype i = 0;
    const qsizetype size = text.size();
    // Set once the current field has a character or a closed quote. A quote opens a quoted field
    // only before that, so a"b keeps its quote as text.
    bool fieldStarted = false;
    const auto endRecord = [&] {
        record.fields << field;
        // A blank line is no record: a file of nothing else costs no memory per line.
        if (record.fields.size() > 1 || !record.fields.first().trimmed().isEmpty())
            records << record;
        // The next record starts at the current line, so line must be counted up before this runs.
        record = Record{line, {}};
        field.clear();
        fieldStarted = false;
    };
    while (i < size && (limit < 0 || records.size() <= limit)) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('"') && !fieldStarted && field.isEmpty()) {
            const int opened = line;
            ++i;
            bool closed = false;
            while (i < size) {
                const QChar q = text.at(i);
                if (q == QLatin1Char('"')) {
                    if (i + 1 < size && text.at(i + 1) == QLatin1Char('"')) {
                        field += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                if (q == QLatin1Char('\n'))
                    ++line;
                field += q;
                ++i;
            }
            if (!closed) {
                *error = QCoreApplication::translate("DeviceCsv", "Line %1: a quoted field is not closed.").arg(opened);
                return {};
            }
            fieldStarted = true;
            // Only a comma, LF, CRLF or the end may follow; a space or a lone CR is an error.
            const bool atEnd = i >= size || text.at(i) == QLatin1Char(',') || text.at(i) == QLatin1Char('\n') ||
                               (text.at(i) == QLatin1Char('\r') && i + 1 < size && text.at(i + 1) == QLatin1Char('\n'));
            if (!atEnd) {
                *error = QCoreApplication::translate("DeviceCsv", "Line %1: text follows a closing quote.").arg(line);
                return {};
            }
            // The separator is not consumed here; the next pass handles it as after an unquoted
            // field.
            continue;
        }
        if (c == QLatin1Char(',')) {
            record.fields << field;
            field.clear();
            fieldStarted = false;
            ++i;
        } else if (c == QLatin1Char('\n') ||
                   (c == QLatin1Char('\r') && i + 1 < size && text.at(i + 1) == QLatin1Char('\n'))) {
            i += c == QLatin1Char('\r') ? 2 : 1;
            ++line;
            endRecord();
        } else {
            field += c;
            fieldStarted = true;
            ++i;
        }
    }
    // Ends a last record that has no line break. After a stop at the limit nothing is pending, so
    // no extra record appears.
    if (fieldStarted || !field.isEmpty() || !record.fields.isEmpty())
        endRecord();
    error->clear();
    return records;
}

QList<ImportRow> check(const QByteArray &csv, const QList<SIP_Device *> &existing, QString *error, qsizetype *rowCount)
{
    // Room for a header row and one row more than allowed: enough to tell a file over the cap.
    QList<Record> records = parse(csv, error, maxRows + 1);
    const bool header = !records.isEmpty() && isHeader(records.first().fields);
    const qsizetype count = records.size() - (header ? 1 : 0);
    if (rowCount)
        *rowCount = count;
    // With maxRows at 10000, parse stops at 10002 records, which leaves 10001 rows after a header:
    // enough to refuse. A parse error returns no records, so its message is not overwritten here.
    if (count > maxRows) {
        *error = QCoreApplication::translate("DeviceCsv", "The file holds more than %1 rows: at most %1 devices can "
                                                          "be imported at a time.")
                     .arg(maxRows);
        return {};
    }
    if (!error->isEmpty())
        return {};
    QHash<QString, int> seen; // address -> line of the first accepted row holding it
    for (const SIP_Device *device : existing)
        seen.insert(device->ip(), 0);
    QList<ImportRow> rows;
    for (qsizetype r = 0; r < records.size(); ++r) {
        if (r == 0 && header)
            continue;
        QStringList fields = records.at(r).fields;
        for (QString &f : fields)
            f = unguarded(f);
        ImportRow row;
        row.line = records.at(r).line;
        // value gives an empty string for a missing field, so a short row can still be shown with
        // its problem.
        row.name = fields.value(0);
        row.ip = fields.value(1);
        row.port = fields.value(2);
        row.passcode = DeviceRules::paddedPasscode(typedPasscode(fields.value(3)));
        row.problem = problemOf(fields);
        if (row.accepted()) {
            const auto found = seen.constFind(row.ip);
            if (found != seen.cend()) {
                row.problem =
                    found.value() == 0
                        ? QCoreApplication::translate("DeviceCsv", "A device with this IP address already exists.")
                        : QCoreApplication::translate("DeviceCsv", "The same IP address as line %1.")
                              .arg(found.value());
            } else {
                seen.insert(row.ip, row.line);
            }
        }
        rows << row;
    }
    return rows;
}

QByteArray write(const QList<SIP_Device *> &devices)
{
    QString out = HistoryCsv::record(header());
    for (const SIP_Device *device : devices) {
        // The name is free text and may start with an apostrophe of its own, so it is guarded
        // first.
        out += HistoryCsv::record({guarded(device->name()), device->ip(), QString::number(device->port()),
                                   typedPasscode(device->passcode())});
    }
    return out.toUtf8();
}

} // namespace DeviceCsv
