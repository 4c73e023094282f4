#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class SIP_Device;

// The device list as CSV, in the dialect of the history export: RFC 4180 (fields with a comma, a
// quote or a line break in double quotes, quotes doubled, CRLF line ends), UTF-8, a header row
// "name,address,port,passcode", and a leading apostrophe before a field a spreadsheet would run.
namespace DeviceCsv {

QStringList header();

// One row of a file to import, checked as the Add Device dialog checks its input.
struct ImportRow
{
    int line = 0; // where the row starts in the file, from 1
    QString name;
    QString ip;
    QString port;
    QString passcode; // as stored: padded with F to four characters
    QString problem;  // why the row is refused; empty for a row that can be added
    bool accepted() const { return problem.isEmpty(); }
};

// The records of a CSV text, each with the line it starts on; an unterminated quote is an error.
// Blank lines are no records. With a `limit`, reading stops once it has one record more.
struct Record
{
    int line = 0;
    QStringList fields;
};
QList<Record> parse(const QByteArray &csv, QString *error, qsizetype limit = -1);

// The most rows one import takes: more than any site has devices, few enough for the lists and
// windows that show every device to stay quick.
constexpr qsizetype maxRows = 10000;

// Every row of `csv` (a header row and blank lines left out) checked against the rules of a device
// and against `existing` and the rows before it for a repeated address. A file of more than
// maxRows rows is refused whole: `error` says so, and `rowCount`, if given, is then over maxRows.
QList<ImportRow> check(const QByteArray &csv, const QList<SIP_Device *> &existing, QString *error,
                       qsizetype *rowCount = nullptr);

// The devices as a CSV file, with the passcode as typed (without the F padding).
QByteArray write(const QList<SIP_Device *> &devices);

} // namespace DeviceCsv
