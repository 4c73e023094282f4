#pragma once

#include "history/cCallHistory.h"
#include "history/cHistoryStore.h"

#include <QString>
#include <QStringList>

class QIODevice;

// The history as CSV (RFC 4180: CRLF line ends, fields quoted when they hold a comma, a quote or a
// line break, quotes doubled), UTF-8, with a header row.
namespace HistoryCsv {

// One field. A text a spreadsheet would run as a formula (=, @, or + and - not followed by a plain
// number) gets a leading apostrophe, since device texts end up here.
QString field(const QString &text);
QString record(const QStringList &fields);
QStringList header();
QStringList row(const cStoredEvent &stored);
// Writes the header and every event of `filter`, newest first; false on a read or write error.
bool write(cHistoryStore &store, const cHistoryFilter &filter, QIODevice &out);

// The calls: start (local and UTC), device, "ring" or "call", outcome, duration in seconds (empty
// while it goes on) and the number it showed.
QStringList callHeader();
QStringList callRow(const cCall &call);
bool writeCalls(cCallHistory &calls, const cCallFilter &filter, QIODevice &out);

} // namespace HistoryCsv
