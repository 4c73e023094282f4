// The history on a real SQLite file: what it keeps, what survives, what it does with a bad file,
// the retention, the History window and its CSV export.
#include "DoorlinxRig.h"
#include "TestSupport.h"
#include "app/Doorlinx.h"
#include "events/cEventStream.h"
#include "history/HistoryCsv.h"
#include "history/cHistoryModel.h"
#include "history/cHistorySource.h"
#include "history/cHistoryStore.h"
#include "history/cHistoryWindow.h"
#include "history/cLocalHistorySource.h"
#include "history/cRetention.h"
#include "protocol/SIP_Device.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

using TestSupport::WorkDir;

namespace {

// A fixed instant in UTC with milliseconds that are not zero, so a store that cut them off would
// show up. The expected texts below are worked out from it: base plus 9 seconds has to read
// 2026-03-01T08:30:24.123Z in the export.
const QDateTime base = QDateTime(QDate(2026, 3, 1), QTime(8, 30, 15, 123), Qt::UTC);

cEvent makeEvent(const QDateTime &time, const QString &ip, cEventKind kind, const QString &detail = {})
{
    return cEvent{time, QStringLiteral("Door ") + ip.section(QLatin1Char('.'), -1), ip, kind, detail};
}

// A look at the file as a user of sqlite3 would have it, through a connection of its own.
struct RawDb
{
    // Opens read-only, so that looking at the file can neither create nor change it. A failed open
    // does not stop the test here; the result is kept in opened for the caller to check.
    explicit RawDb(const QString &path)
    {
        // This handle is local on purpose. removeDatabase() in the destructor needs every
        // QSqlDatabase copy of the connection gone, so the other methods fetch the connection
        // again by name instead of keeping it in a member.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        opened = db.open();
    }
    ~RawDb()
    {
        // The false keeps database() from opening the connection again just to close it. The
        // temporary handle ends with this statement, before the next one removes the connection.
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }
    // Gives the first column of all rows as text. A statement that fails gives a single entry
    // starting with "<error>", so a comparison in a test fails with SQLite's message in its output
    // and not with a bare empty list.
    QStringList column(const QString &sql) const
    {
        QSqlQuery q(QSqlDatabase::database(name, false));
        QStringList out;
        if (!q.exec(sql))
            return {QStringLiteral("<error> ") + q.lastError().text()};
        while (q.next())
            out << q.value(0).toString();
        return out;
    }
    // The first row's value, or an empty string when there are no rows. An error text comes
    // through here too; a caller that turns it into a number with toLongLong() gets 0.
    QString value(const QString &sql) const { return column(sql).value(0); }

    // Made from the object's own address, so that two of these alive at once have different
    // connections. Do not copy a RawDb: the copy would carry the same name, and its destructor
    // would remove the connection under the first one.
    QString name = QStringLiteral("raw-%1").arg(quintptr(this));
    bool opened = false;
};

// Permission bits do not hold root back, so cases built on a read-only folder need another way or
// a skip. Cases that give a file to another user are the reverse and can only run as root.
bool runningAsRoot()
{
#ifdef Q_OS_UNIX
    return ::geteuid() == 0;
#else
    return false;
#endif
}

// An independent reader: Python's csv module, as a spreadsheet would split the file.
QJsonArray readCsvWithPython(const QString &path)
{
    // The path goes in as an argument of the script, which spares quoting it inside the Python
    // text. newline='' leaves line breaks inside quoted fields as they are, and strict=True makes
    // badly quoted input an error, hence an exit code other than 0.
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import csv, json, sys\n"
                                 "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                                 "    print(json.dumps(list(csv.reader(f, strict=True))))\n"),
                  path});
    // A python3 that is missing, too slow or failing gives an empty array. Callers compare the
    // number of rows first, so this ends as a failed test before any row is looked at.
    if (!python.waitForFinished(20000) || python.exitCode() != 0)
        return {};
    return QJsonDocument::fromJson(python.readAllStandardOutput()).array();
}

// The settings for a client on the loopback address with a single device in its list. The device's
// name, "Front Door", is what the test with the killed client looks for in the stored rows.
QByteArray clientIni(quint16 clientPort, const QString &deviceIp, quint16 devicePort)
{
    return "[Client]\nip=127.0.0.1\nport=" + QByteArray::number(clientPort) + "\n" +
           TestSupport::deviceListIni(
               {{QStringLiteral("Front Door"), deviceIp, QString::number(devicePort), QStringLiteral("FFFF")}});
}

} // namespace

// Each slot is a test that QtTest runs by itself, with rows from the slot of the same name ending
// in _data. Tests that touch files declare their WorkDir before any store or window and then use
// relative names such as History.db, Logs and Doorlinx.ini. The order matters: the folder has to
// outlive the objects that write to it from their destructors. A restart is played by ending one
// store or window and making another in the same folder.
class tst_History final : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void eventsSurviveARestart();
    void schemaIsTheContract();
    void burstIsOneTransaction();
    void corruptFileIsSetAside_data();
    void corruptFileIsSetAside();
    void unusableFileIsReportedOnce_data();
    void unusableFileIsReportedOnce();
    void fileNotOursIsNeverOpened_data();
    void fileNotOursIsNeverOpened();
    void sideFileNotOursRefused_data();
    void sideFileNotOursRefused();
    void readOnlyFileIsShownNotWritten();
    void damageFoundByTheCheck_data();
    void damageFoundByTheCheck();
    void clientWithoutHistoryKeepsWorking_data();
    void clientWithoutHistoryKeepsWorking();
    void eventsBeforeOpen_data();
    void eventsBeforeOpen();
    void clientOpensHistoryOnceDrawn();
    void clientInReadOnlyFolder();
    // A slot of its own so that it can be named on the command line of a second run of this
    // program. In an ordinary run it is called as well, finds its environment variable missing and
    // skips.
    void clientInReadOnlyFolderInside();
    void killedClientLeavesAReadableFile();
    void operatorDaySurvivesRestart();
    void historyIsBehindTheLogin();
    void retention_data();
    void retention();
    void retentionSettingInGlobalSettings();
    void modelPagesAndFilters();
    void windowShowsMissedAndNewEvents();
    void windowOverPagesThatComeLater();
    void csvFields_data();
    void csvFields();
    void exportReadsBackInASpreadsheetReader();
    void exportNeverThroughALink_data();
    void exportNeverThroughALink();
};

// Called by QtTest after each test and each data row. It fails the test if a modal was left
// behind, and it ends an answer that is still waiting, so that neither reaches into the next test.
void tst_History::cleanup()
{
    QVERIFY(TestSupport::noModalLeft());
}

void tst_History::eventsSurviveARestart()
{
    WorkDir dir;
    // In order of time, the first two only one millisecond apart, so that both their order and the
    // milliseconds must survive. The details hold a comma and an umlaut to see the text come back
    // unchanged.
    const QList<cEvent> written{
        makeEvent(base, QStringLiteral("10.0.0.1"), cEventKind::Ring, QStringLiteral("0815")),
        makeEvent(base.addMSecs(1), QStringLiteral("10.0.0.1"), cEventKind::Missed, QStringLiteral("Müller, Anna")),
        makeEvent(base.addSecs(60), QStringLiteral("10.0.0.2"), cEventKind::Door,
                  QStringLiteral("Relay 1 activated for 2 seconds"))};
    {
        // The store lives in a block of its own because its destructor is part of the test: no
        // event loop runs in here, so nothing has been written by the time the queue is counted.
        cHistoryStore store;
        QVERIFY(store.open());
        for (const cEvent &e : written)
            store.append(e);
        // Not written yet: the destructor, as at exit, writes what is queued.
        QCOMPARE(store.queued(), qsizetype(3));
    }
    cHistoryStore again;
    QVERIFY(again.open());
    QVERIFY(again.setAsidePath().isEmpty());
    // An empty filter, no row to continue after, and at most 10 rows: the newest page of
    // everything. It comes newest first, which is why row i is compared with entry 2 - i of the
    // list written.
    const QList<cStoredEvent> rows = again.page({}, std::nullopt, 10);
    QCOMPARE(rows.size(), 3);
    // Newest first, every field and the milliseconds intact.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(rows.at(i).event, written.at(2 - i));
    // QDateTime compares instants, so a time read back as local time would still have passed the
    // comparison above. That it is kept as UTC needs this check.
    QCOMPARE(rows.at(0).event.time.timeSpec(), Qt::UTC);
}

// Other programs may read History.db, so its layout is compared as SQLite itself reports it,
// through a second connection while the store still has the file open. The flush() comes first
// because an appended event is only queued and another connection would not see it.
void tst_History::schemaIsTheContract()
{
    WorkDir dir;
    {
        cHistoryStore store;
        QVERIFY(store.open());
        store.append(makeEvent(base, QStringLiteral("10.0.0.1"), cEventKind::Ring, QStringLiteral("0815")));
        QVERIFY(store.flush());
        RawDb raw(QStringLiteral("History.db"));
        QVERIFY(raw.opened);
        QCOMPARE(raw.value(QStringLiteral("PRAGMA user_version")), QStringLiteral("1"));
        QCOMPARE(raw.value(QStringLiteral("PRAGMA journal_mode")), QStringLiteral("wal"));
        // SQLite keeps the text of the statement as it was given, so this fails on a changed space
        // as well as on a changed column. Whoever changes the table has to change this text, and
        // look at user_version, knowingly.
        QCOMPARE(raw.value(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'events'")),
                 QStringLiteral("CREATE TABLE events(id INTEGER PRIMARY KEY, time TEXT NOT NULL, device_name TEXT NOT "
                                "NULL, device_ip TEXT NOT NULL, kind TEXT NOT NULL, detail TEXT NOT NULL)"));
        QCOMPARE(raw.column(QStringLiteral("SELECT name FROM pragma_index_list('events') ORDER BY name")),
                 (QStringList{"events_device_ip", "events_time"}));
        QCOMPARE(raw.column(QStringLiteral("SELECT time || '|' || device_name || '|' || device_ip || '|' || kind || "
                                           "'|' || detail FROM events")),
                 QStringList{"2026-03-01T08:30:15.123Z|Door 1|10.0.0.1|ring|0815"});
    }
#ifdef Q_OS_UNIX
    // The mask leaves out Qt's separate "user" bits, which repeat the rights of whoever is running
    // the program. What remains must be read and write for the owner and nothing for group and
    // others.
    const QFileDevice::Permissions everyone(0x7077); // owner, group and others
    QCOMPARE(QFile::permissions(QStringLiteral("History.db")) & everyone,
             QFileDevice::ReadOwner | QFileDevice::WriteOwner);
#endif
}

// The loop never returns to the event loop, so all 10000 events are queued before the store gets a
// chance to write. Had they been written in pieces, the first written signal would carry a smaller
// number than 10000. In a new file the ids start at 1, so the last one equals the count.
void tst_History::burstIsOneTransaction()
{
    WorkDir dir;
    cHistoryStore store;
    QVERIFY(store.open());
    QSignalSpy written(&store, &cHistoryStore::written);
    for (int i = 0; i < 10000; ++i)
        store.append(makeEvent(base.addMSecs(i), QStringLiteral("10.0.0.%1").arg(i % 200), cEventKind::Ring));
    QVERIFY(written.wait(5000));
    QCOMPARE(written.count(), 1);
    QCOMPARE(written.at(0).at(0).toInt(), 10000);
    QCOMPARE(store.lastId(), qint64(10000));
}

void tst_History::corruptFileIsSetAside_data()
{
    QTest::addColumn<bool>("damagedDatabase");
    QTest::addRow("not a database") << false;
    QTest::addRow("database with damaged pages") << true;
}

// Both rows must end the same way: the bad file is renamed with its bytes kept, a new one takes
// its place, and the operator is told once. One row is plain text of 33 * 200 = 6600 bytes, the
// other a real database whose first page is still good, so that the damage lies behind a readable
// schema.
void tst_History::corruptFileIsSetAside()
{
    QFETCH(bool, damagedDatabase);
    WorkDir dir;
    QByteArray bytes;
    if (damagedDatabase) {
        {
            cHistoryStore store;
            QVERIFY(store.open());
            for (int i = 0; i < 2000; ++i)
                store.append(makeEvent(base.addSecs(i), QStringLiteral("10.0.0.1"), cEventKind::Ring,
                                       QStringLiteral("caller %1").arg(i)));
        }
        QFile file(QStringLiteral("History.db"));
        QVERIFY(file.open(QIODevice::ReadWrite));
        bytes = file.readAll();
        // More than 32768 bytes, that is more than eight pages of 4096, so the rows surely reach
        // beyond the first page that the loop below spares.
        QVERIFY(bytes.size() > qsizetype(8) * 4096);
        // Everything after the first page (the schema) overwritten.
        for (qsizetype i = 4096; i < bytes.size(); ++i)
            bytes[i] = char(0xA5 ^ (i & 0xFF));
        // readAll() left the position at the end; without going back, the damaged bytes would be
        // added behind the good ones. The file is closed, and so written out, when this block ends
        // and before the store opens it.
        file.seek(0);
        file.write(bytes);
    } else {
        bytes = QByteArray("These are notes, not a database.\n").repeated(200);
        QFile file(QStringLiteral("History.db"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    cHistoryStore store;
    // Watching starts before open(), as the problem is reported from within that call.
    QSignalSpy problems(&store, &cHistoryStore::problem);
    QVERIFY(store.open());
    QVERIFY(!store.setAsidePath().isEmpty());
    QVERIFY(store.setAsidePath().startsWith(QStringLiteral("History.db.corrupt-")));
    // Said to the operator, and the damaged bytes kept as they were.
    QCOMPARE(problems.count(), 1);
    QVERIFY(problems.at(0).at(0).toString().contains(store.setAsidePath()));
    QFile aside(store.setAsidePath());
    QVERIFY(aside.open(QIODevice::ReadOnly));
    QCOMPARE(aside.readAll(), bytes);

    // The new file has to be usable straight away. A single row in it also shows that nothing was
    // carried over from the file set aside.
    store.append(makeEvent(base, QStringLiteral("10.0.0.9"), cEventKind::Offline));
    QVERIFY(store.flush());
    QCOMPARE(store.page({}, std::nullopt, 10).size(), qsizetype(1));
}

void tst_History::unusableFileIsReportedOnce_data()
{
    QTest::addColumn<QString>("how");
    QTest::addRow("History.db is a folder") << "folder";
    QTest::addRow("read-only working directory") << "read-only";
}

// A store that cannot open must stay harmless: it queues nothing, gives empty pages and does not
// repeat its message when open() is tried again.
void tst_History::unusableFileIsReportedOnce()
{
    QFETCH(QString, how);
    WorkDir dir;
    if (how == QLatin1String("folder")) {
        QVERIFY(QDir().mkdir(QStringLiteral("History.db")));
    } else {
        if (runningAsRoot())
            QSKIP("root writes into a read-only folder; the folder case covers an unopenable file");
        QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    }
    cHistoryStore store;
    QSignalSpy problems(&store, &cHistoryStore::problem);
    QVERIFY(!store.open());
    QVERIFY(!store.isOpen());
    // With no file to write to, the event is dropped at once. Were it queued, a client without a
    // history would use more memory with each event.
    store.append(makeEvent(base, QStringLiteral("10.0.0.1"), cEventKind::Ring));
    QCOMPARE(store.queued(), qsizetype(0));
    QVERIFY(!store.open());
    QCOMPARE(problems.count(), 1);
    QVERIFY(problems.at(0).at(0).toString().startsWith(QStringLiteral("History is not kept: History.db")));
    QVERIFY(store.page({}, std::nullopt, 10).isEmpty());
    // Gives the folder its write permission back, without which the temporary folder and its
    // contents could not be removed. For the other row this changes nothing that matters.
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

namespace {

// The marker tells a file that cannot be read from an empty one. For a dangling link it is
// returned both before and after the store was tried, and the two being equal means that no file
// has appeared at the target.
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void fillStore(int count)
{
    cHistoryStore store;
    QVERIFY(store.open());
    for (int i = 0; i < count; ++i)
        store.append(makeEvent(base.addSecs(i), QStringLiteral("10.0.0.%1").arg(i % 7), cEventKind::Ring,
                               QStringLiteral("caller %1").arg(i)));
}

} // namespace

void tst_History::fileNotOursIsNeverOpened_data()
{
    QTest::addColumn<QString>("how");
    QTest::addRow("link to another database") << "link";
    QTest::addRow("dangling link") << "dangling";
    QTest::addRow("file of another user") << "foreign";
    QTest::addRow("its -wal is a link") << "wal link";
}

// What is planted is a sound database, so opening it would succeed if the store did not look at
// the file itself first. The store must refuse, leave both files byte for byte as they were, and
// not treat the refused file as a corrupt one to be set aside.
void tst_History::fileNotOursIsNeverOpened()
{
    QFETCH(QString, how);
    if (how == QLatin1String("foreign") && !runningAsRoot())
        QSKIP("a file of another user needs root to plant");
    WorkDir dir;
    QTemporaryDir elsewhere;
    const QString other = elsewhere.filePath(QStringLiteral("other.db"));
    {
        // The block ends the handle before removeDatabase() is called, which needs the connection
        // to be out of use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("plant"));
        db.setDatabaseName(other);
        QVERIFY(db.open());
        QSqlQuery(db).exec(QStringLiteral("CREATE TABLE notes(text TEXT)"));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("plant"));
    const QByteArray otherBytes = contentOf(other);
    const QString target = how == QLatin1String("dangling") ? elsewhere.filePath(QStringLiteral("new.db")) : other;
    if (how == QLatin1String("link") || how == QLatin1String("dangling")) {
        QVERIFY(QFile::link(target, QStringLiteral("History.db")));
    } else if (how == QLatin1String("foreign")) {
        QVERIFY(QFile::copy(other, QStringLiteral("History.db")));
        QVERIFY(::chown("History.db", 65534, 65534) == 0);
    } else {
        // Here History.db itself is a good file of this user and only its side file is wrong.
        // link() fails on a name that exists, so the step also needs the closed store to have left
        // no -wal behind.
        fillStore(3);
        QVERIFY(QFile::link(other, QStringLiteral("History.db-wal")));
    }
    const QByteArray before = contentOf(QStringLiteral("History.db"));

    cHistoryStore store;
    QSignalSpy problems(&store, &cHistoryStore::problem);
    QVERIFY(!store.open());
    store.append(makeEvent(base, QStringLiteral("10.0.0.1"), cEventKind::Ring));
    // With nothing open and nothing queued there is nothing that could fail to be written, so
    // flush() answers true. The spy count after it shows that neither append() nor flush() adds a
    // second message.
    QVERIFY(store.flush());
    QCOMPARE(problems.count(), 1);
    const QString message = problems.at(0).at(0).toString();
    QVERIFY2(message.startsWith(QStringLiteral("History is not kept: History.db cannot be opened (")),
             qPrintable(message));
    // Nothing reached the other file, nothing was made at a link's target.
    QCOMPARE(contentOf(other), otherBytes);
    QCOMPARE(QFileInfo::exists(elsewhere.filePath(QStringLiteral("new.db"))), false);
    QCOMPARE(contentOf(QStringLiteral("History.db")), before);
    QVERIFY(store.setAsidePath().isEmpty());
}

// A journal SQLite would play back into the history, and its other side files, only when they are
// the user's own regular files that nobody else may write.
void tst_History::sideFileNotOursRefused_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("how");
    // Three suffixes with three ways of being wrong give nine rows, named like "-wal link". "0666"
    // is a file of the user's own that others may write to as well.
    for (const char *suffix : {"-journal", "-wal", "-shm"}) {
        for (const char *how : {"link", "foreign", "0666"})
            QTest::addRow("%s %s", suffix, how) << QString::fromLatin1(suffix) << QString::fromLatin1(how);
    }
}

// The database is sound in each row and only the file beside it is not. The store must refuse the
// whole history, name the side file in its message, and leave both files unchanged.
void tst_History::sideFileNotOursRefused()
{
    QFETCH(QString, suffix);
    QFETCH(QString, how);
    if (how == QLatin1String("foreign") && !runningAsRoot())
        QSKIP("a file of another user needs root to plant");
    WorkDir dir;
    QTemporaryDir elsewhere;
    fillStore(3);
    const QByteArray before = contentOf(QStringLiteral("History.db"));
    const QString side = QStringLiteral("History.db") + suffix;
    const QString other = elsewhere.filePath(QStringLiteral("other"));
    // For a link the bytes go into a file in the other folder and the side name only points there;
    // otherwise the side file itself is written. The last line of the test picks its file by the
    // same rule.
    QFile planted(how == QLatin1String("link") ? other : side);
    QVERIFY(planted.open(QIODevice::WriteOnly));
    planted.write(QByteArray(512, '\0'));
    planted.close();
    if (how == QLatin1String("link"))
        QVERIFY(QFile::link(other, side));
    else if (how == QLatin1String("foreign"))
        QCOMPARE(::chown(QFile::encodeName(side).constData(), 65534, 65534), 0);
    else
        QCOMPARE(::chmod(QFile::encodeName(side).constData(), 0666), 0);

    cHistoryStore store;
    QSignalSpy problems(&store, &cHistoryStore::problem);
    QVERIFY(!store.open());
    store.append(makeEvent(base, QStringLiteral("10.0.0.1"), cEventKind::Ring));
    QVERIFY(store.flush());
    QCOMPARE(problems.count(), 1);
    const QString message = problems.at(0).at(0).toString();
    QVERIFY2(message.contains(side + QStringLiteral(" is not a file of this user alone")), qPrintable(message));
    QCOMPARE(contentOf(QStringLiteral("History.db")), before);
    QCOMPARE(contentOf(how == QLatin1String("link") ? other : side), QByteArray(512, '\0'));
}

// A file that may only be read is a state of its own: open() succeeds, pages can be read, and all
// writes are quietly left out after one message. There is no skip for root here, so the store has
// to count the file as read-only even where the system would let it write.
void tst_History::readOnlyFileIsShownNotWritten()
{
    WorkDir dir;
    fillStore(3);
    QVERIFY(QFile::setPermissions(QStringLiteral("History.db"), QFileDevice::ReadOwner));
    const QByteArray before = contentOf(QStringLiteral("History.db"));
    {
        cHistoryStore store;
        QSignalSpy problems(&store, &cHistoryStore::problem);
        QVERIFY(store.open());
        QVERIFY(store.isReadOnly());
        QCOMPARE(store.page({}, std::nullopt, 10).size(), qsizetype(3));
        store.append(makeEvent(base.addDays(1), QStringLiteral("10.0.0.1"), cEventKind::Ring));
        QVERIFY(store.flush());
        // The limit lies 30 days after base and the three rows within two seconds of it, so a
        // writable store would delete them all. Returning 0 shows that retention leaves a
        // read-only file alone.
        QCOMPARE(store.removeOlderThan(base.addDays(30)), 0);
        QCOMPARE(store.page({}, std::nullopt, 10).size(), qsizetype(3));
        QCOMPARE(problems.count(), 1);
        QCOMPARE(problems.at(0).at(0).toString(),
                 QStringLiteral("History.db is read-only: the history is shown, new events are not kept"));
    }
    // Checked after the store is gone, as closing a database is also a moment at which files may
    // be changed.
    QCOMPARE(QFile::permissions(QStringLiteral("History.db")) & QFileDevice::Permissions(0x7077),
             QFileDevice::Permissions(QFileDevice::ReadOwner));
    QCOMPARE(contentOf(QStringLiteral("History.db")), before);
    // Nothing is left beside it either.
    QCOMPARE(QDir().entryList(QDir::Files), QStringList{QStringLiteral("History.db")});
}

void tst_History::damageFoundByTheCheck_data()
{
    QTest::addColumn<bool>("damaged");
    QTest::addRow("sound file") << false;
    QTest::addRow("one page overwritten in the middle") << true;
}

// Damage in the middle does not keep the file from opening, since the schema and the newest rows
// can still be read. It is found by a check that runs after open() and reports through the checked
// signal, and only then is the file set aside.
void tst_History::damageFoundByTheCheck()
{
    QFETCH(bool, damaged);
    WorkDir dir;
    fillStore(20000);
    QByteArray bytes = contentOf(QStringLiteral("History.db"));
    // More than 262144 bytes, or 64 pages, so that the middle page lies well away from the schema
    // at the start and the newest rows at the end.
    QVERIFY(bytes.size() > qsizetype(64) * 4096);
    if (damaged) {
        // One page of the table's middle, as a failing disk leaves it; the newest rows stay readable.
        const qsizetype page = (bytes.size() / 2 / 4096) * 4096;
        // The division before this rounds down to the start of a page. With 101 pages the middle
        // is byte 206848, which gives page number 50 and the offset 204800, so exactly one whole
        // page is hit.
        for (qsizetype i = page; i < page + 4096; ++i)
            bytes[i] = char(0x5A ^ (i & 0x3F));
        QFile file(QStringLiteral("History.db"));
        // ReadWrite, because WriteOnly alone would empty the file and leave nothing but the one
        // page. The array keeps the full damaged content for the comparison with the file set
        // aside.
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.seek(page));
        QCOMPARE(file.write(bytes.mid(page, 4096)), qint64(4096));
    }

    cHistoryStore store;
    QSignalSpy problems(&store, &cHistoryStore::problem);
    QSignalSpy checked(&store, &cHistoryStore::checked);
    QVERIFY(store.open());
    // Events of the start wait for the check and go into whichever file is kept.
    store.append(makeEvent(base.addDays(1), QStringLiteral("10.0.0.9"), cEventKind::Offline));
    // wait() runs the event loop the check needs in order to report. The signal's argument is true
    // for a sound file.
    QVERIFY(checked.wait(20000));
    QCOMPARE(checked.at(0).at(0).toBool(), !damaged);
    QVERIFY(store.flush());
    if (!damaged) {
        QVERIFY(store.setAsidePath().isEmpty());
        QCOMPARE(problems.count(), 0);
        // The 20000 filled rows end at base plus 19999 seconds, a good five and a half hours, so
        // the event dated a day later is the newest and "caller 19999" comes right after it.
        const QList<cStoredEvent> rows = store.page({}, std::nullopt, 2);
        QCOMPARE(rows.size(), qsizetype(2));
        QCOMPARE(rows.at(0).event.kind, cEventKind::Offline);
        QCOMPARE(rows.at(1).event.detail, QStringLiteral("caller 19999"));
        return;
    }
    QVERIFY(!store.setAsidePath().isEmpty());
    QCOMPARE(problems.count(), 1);
    QVERIFY(problems.at(0).at(0).toString().contains(store.setAsidePath()));
    QCOMPARE(contentOf(store.setAsidePath()), bytes);
    // The event queued before the check ended is the only row: it went into the new file, not into
    // the damaged one.
    const QList<cStoredEvent> rows = store.page({}, std::nullopt, 10);
    QCOMPARE(rows.size(), qsizetype(1));
    QCOMPARE(rows.at(0).event.kind, cEventKind::Offline);
}

// The client in the working directory as it is: no history, said in the status bar, all else working.
static void checkClientWithoutHistory(const QString &message, quint16 clientPort, TestSupport::Peer &device)
{
    // The whole main window is made, not just a store, as the point is that a history that failed
    // to open does not get in the way of ringing and answering. The caller has prepared the
    // settings file, the port and the state of History.db.
    Doorlinx window;
    window.show();
    // History.db is opened once the window is drawn: the message follows the first frame.
    QTRY_VERIFY2(window.statusBar()->currentMessage().startsWith(message),
                 qPrintable(window.statusBar()->currentMessage()));
    QVERIFY(!window.history()->isOpen());

    // Rings still reach the device, the display and the event stream; the answer still goes out.
    QSignalSpy events(window.events(), &cEventStream::eventOccurred);
    // The device's datagram goes to the client's port on the loopback address. The client must
    // turn it into a Ring event and show the accept button, and clicking that must send a command
    // back to the same device.
    device.send(TestSupport::statusFrame(1, QStringLiteral("01"), QStringLiteral("0815")).toLatin1(),
                QHostAddress(QHostAddress::LocalHost), clientPort);
    QVERIFY(events.wait(3000));
    QCOMPARE(events.at(0).at(0).value<cEvent>().kind, cEventKind::Ring);
    QTRY_VERIFY(window.findChild<QPushButton *>(QStringLiteral("pb_accept"))->isVisible());
    window.findChild<QPushButton *>(QStringLiteral("pb_accept"))->click();
    QVERIFY(device.receive(2000).startsWith("KSRCMD"));
}

void tst_History::clientWithoutHistoryKeepsWorking_data()
{
    QTest::addColumn<bool>("link");
    QTest::addColumn<QString>("message");
    QTest::addRow("History.db is a folder") << false << "History is not kept: History.db cannot be opened";
    QTest::addRow("History.db is a dangling link")
        << true << "History is not kept: History.db cannot be opened (it is a symbolic link)";
}

// Besides the message, the link row checks that no database was made at the place the link points
// to. In the folder row nothing could have made that file, so the last check holds there anyway.
void tst_History::clientWithoutHistoryKeepsWorking()
{
    QFETCH(bool, link);
    QFETCH(QString, message);
    WorkDir dir;
    QTemporaryDir elsewhere;
    TestSupport::Peer device;
    const quint16 clientPort = TestSupport::freePort();
    dir.writeIni(clientIni(clientPort, device.address().toString(), device.port()));
    const QString target = elsewhere.filePath(QStringLiteral("made.db"));
    if (link)
        QVERIFY(QFile::link(target, QStringLiteral("History.db")));
    else
        QVERIFY(QDir().mkdir(QStringLiteral("History.db")));
    checkClientWithoutHistory(message, clientPort, device);
    QVERIFY(!QFileInfo::exists(target));
}

// Events appended before open() wait for the file when it is expected, and go in with it; without a
// usable file, or when nobody expects one, they are dropped.
void tst_History::eventsBeforeOpen_data()
{
    QTest::addColumn<bool>("expected");
    QTest::addColumn<bool>("usable");
    QTest::addColumn<int>("kept");
    QTest::addRow("expected, the file opens") << true << true << 2;
    QTest::addRow("expected, History.db is a folder") << true << false << 0;
    QTest::addRow("not expected") << false << true << 0;
}

// In the first row the counts run 2 queued, 2 still queued after open(), then 3 with the late
// event. With an unusable file they run 2, 0, 0, and when no open was announced 0, 0, 1. So open()
// itself does not write the queue; the destructor does that at the end of the block.
void tst_History::eventsBeforeOpen()
{
    QFETCH(bool, expected);
    QFETCH(bool, usable);
    QFETCH(int, kept);
    WorkDir dir;
    if (!usable)
        QVERIFY(QDir().mkdir(QStringLiteral("History.db")));
    const QList<cEvent> early{makeEvent(base, QStringLiteral("10.0.0.1"), cEventKind::Ring),
                              makeEvent(base.addSecs(1), QStringLiteral("10.0.0.1"), cEventKind::Missed)};
    {
        cHistoryStore store;
        if (expected)
            store.expectOpen();
        for (const cEvent &event : early)
            store.append(event);
        QCOMPARE(store.queued(), qsizetype(expected ? 2 : 0));
        QCOMPARE(store.open(), usable);
        QCOMPARE(store.queued(), qsizetype(kept));
        // Once open, nothing more is kept for a file that may never come.
        store.append(makeEvent(base.addSecs(2), QStringLiteral("10.0.0.2"), cEventKind::Door));
        QCOMPARE(store.queued(), qsizetype(usable ? kept + 1 : 0));
    }
    if (!usable)
        return;
    cHistoryStore again;
    QVERIFY(again.open());
    const QList<cStoredEvent> rows = again.page({}, std::nullopt, 10);
    QCOMPARE(rows.size(), kept + 1);
    // Rows come newest first, so last() is the oldest. It is the first early event if the early
    // ones were kept, and otherwise the one appended after opening.
    QCOMPARE(rows.last().event.time, kept ? early.first().time : base.addSecs(2));
}

// The client opens History.db once its window is drawn, not while it is being made; what happened
// before goes into the file all the same.
void tst_History::clientOpensHistoryOnceDrawn()
{
    WorkDir dir;
    TestSupport::Peer device;
    dir.writeIni(clientIni(TestSupport::freePort(), device.address().toString(), device.port()));
    Doorlinx window;
    QVERIFY(!QFileInfo::exists(QStringLiteral("History.db")));
    const cEvent early = makeEvent(base, QStringLiteral("10.0.0.7"), cEventKind::Ring, QStringLiteral("before"));
    // The signal is sent by hand, as if a device had rung before the window was shown. The file
    // does not exist yet, so the event can only end up in it if the store was told to wait for an
    // open.
    emit window.events()->eventOccurred(early, nullptr);
    window.show();
    QTRY_VERIFY(QFileInfo::exists(QStringLiteral("History.db")));
    QVERIFY(window.history()->isOpen());
    // Makes sure the early event is in the file, since the second store below reads through a
    // connection of its own and knows nothing of the first one's queue.
    QVERIFY(window.history()->flush());
    cHistoryStore reader;
    QVERIFY(reader.open());
    const QList<cStoredEvent> rows = reader.page({}, std::nullopt, 10);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.at(0).event.detail, QStringLiteral("before"));
}

// Nothing can be created in the folder, though the settings file in it stays readable and
// writable. An ordinary user runs the check directly. Root starts this same program again with
// fewer rights and judges by the child's output.
void tst_History::clientInReadOnlyFolder()
{
    WorkDir dir;
    // Held by pointer so that it can be given up early: the child has to bind the very port that
    // the settings file names.
    auto device = std::make_unique<TestSupport::Peer>();
    const quint16 clientPort = TestSupport::freePort();
    dir.writeIni(clientIni(clientPort, device->address().toString(), device->port()));
    const auto readable = QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    const auto exec = QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    QVERIFY(QFile::setPermissions(QStringLiteral("Doorlinx.ini"), readable | QFileDevice::WriteOwner));
    QVERIFY(QFile::setPermissions(dir.path(), readable | exec));
    // Runs however the test is left, also after a failed check or a skip. It is declared after the
    // WorkDir and so runs before it, giving the folder its write permission back in time for the
    // clean-up.
    const auto restore =
        qScopeGuard([&] { QFile::setPermissions(dir.path(), readable | exec | QFileDevice::WriteOwner); });
    if (!runningAsRoot()) {
        checkClientWithoutHistory(QStringLiteral("History is not kept: History.db cannot be created"), clientPort,
                                  *device);
        return;
    }
    // Root writes anywhere: the case runs again as an unprivileged user of a user namespace.
    QProcess unshare;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child cannot know the parent's temporary folder or the free port chosen here, so both
    // are handed over in its environment.
    env.insert(QStringLiteral("DOORLINX_READONLY_DIR"), dir.path());
    env.insert(QStringLiteral("DOORLINX_CLIENT_PORT"), QString::number(clientPort));
    unshare.setProcessEnvironment(env);
    unshare.setProcessChannelMode(QProcess::MergedChannels);
    // The child plays the device itself, on the port this peer held.
    device.reset();
    unshare.start(QStringLiteral("unshare"), {QStringLiteral("--user"), QCoreApplication::applicationFilePath(),
                                              QStringLiteral("clientInReadOnlyFolderInside")});
    if (!unshare.waitForStarted(5000))
        QSKIP("no unshare tool: cannot run without root's rights");
    QVERIFY(unshare.waitForFinished(60000));
    const QByteArray output = unshare.readAll();
    if (unshare.exitCode() != 0 && output.contains("unshare failed"))
        QSKIP("user namespaces are not allowed here: cannot run without root's rights");
    // The exit code alone would not do: a run whose only test was skipped ends with 0 as well. The
    // PASS line proves that the check really took place in the child.
    QVERIFY2(unshare.exitCode() == 0 && output.contains("PASS   : tst_History::clientInReadOnlyFolderInside()"),
             output.constData());
}

void tst_History::clientInReadOnlyFolderInside()
{
    const QString folder = qEnvironmentVariable("DOORLINX_READONLY_DIR");
    if (folder.isEmpty())
        QSKIP("runs inside a user namespace only, started by clientInReadOnlyFolder");
    // No WorkDir here, as the folder belongs to the parent, which also restores and removes it.
    QVERIFY(QDir::setCurrent(folder));
    // Confirms that the namespace did take root's rights away. With them the history would open
    // and the check below would test the wrong case.
    QVERIFY(!QFileInfo(folder).isWritable());
    // Plays the device on the address and port the folder's device list names.
    QSettings ini(QStringLiteral("Doorlinx.ini"), QSettings::IniFormat);
    const quint16 devicePort = quint16(ini.value(QStringLiteral("DeviceList/device/1/port")).toUInt());
    TestSupport::Peer device(QHostAddress(ini.value(QStringLiteral("DeviceList/device/1/ip")).toString()), devicePort);
    QCOMPARE(device.port(), devicePort);
    checkClientWithoutHistory(QStringLiteral("History is not kept: History.db cannot be created"),
                              quint16(qEnvironmentVariableIntValue("DOORLINX_CLIENT_PORT")), device);
}

// A real client process is killed while it is writing. What another reader had already seen in the
// file must still be there afterwards, and the file must open again without being set aside.
void tst_History::killedClientLeavesAReadableFile()
{
#ifndef Q_OS_UNIX
    QSKIP("SIGKILL is a POSIX signal");
#endif
    WorkDir dir;
    QTemporaryDir runtime;
    TestSupport::Peer device;
    const quint16 clientPort = TestSupport::freePort();
    dir.writeIni(clientIni(clientPort, device.address().toString(), device.port()));
    auto client = TestSupport::startClient(dir.path(), runtime.path());
    QVERIFY(client->waitForStarted(10000));

    // Rings and their ends, a hundred per wake-up, until the killed client has written a good part.
    quint8 seq = 0;
    int sent = 0;
    qint64 before = 0;
    QElapsedTimer clock;
    clock.start();
    // One burst is 50 rings and 50 ends, with callers "caller 0", "caller 2" and so on, as sent
    // counts on across bursts. The sequence number is a quint8 and starts again at 0 after 255.
    // The short wait at the end gives the client time to read its socket.
    const auto burst = [&] {
        for (int i = 0; i < 100; ++i, ++sent) {
            const bool ring = sent % 2 == 0;
            device.send(TestSupport::statusFrame(++seq, ring ? QStringLiteral("01") : QStringLiteral("0A"),
                                                 ring ? QStringLiteral("caller %1").arg(sent) : QString())
                            .toLatin1(),
                        QHostAddress(QHostAddress::LocalHost), clientPort);
        }
        QTest::qWait(5);
    };
    // Ends with 2000 rows written or after 20 seconds, whichever is first; the check after the
    // loop tells the two apart.
    while (clock.elapsed() < 20000 && before < 2000) {
        burst();
        // A read-only connection cannot create the file, so it is tried only once the client has
        // made it. A count that fails, because the table is not there yet for example, reads as 0
        // and the loop goes on.
        if (QFile::exists(QStringLiteral("History.db"))) {
            RawDb raw(QStringLiteral("History.db"));
            before = raw.value(QStringLiteral("SELECT count(*) FROM events")).toLongLong();
        }
    }
    QVERIFY2(before >= 2000, qPrintable(QStringLiteral("%1 events written").arg(before)));
    // In the middle of the burst.
    burst();
    // On Unix kill() sends SIGKILL, which a process cannot catch. No destructor and no last flush
    // run in the client, so only what was already written can be found. The exit status below
    // confirms that it did not end by itself.
    client->kill();
    QVERIFY(client->waitForFinished(10000));
    QCOMPARE(client->exitStatus(), QProcess::CrashExit);

    {
        RawDb raw(QStringLiteral("History.db"));
        QVERIFY(raw.opened);
        QCOMPARE(raw.value(QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
        const qint64 after = raw.value(QStringLiteral("SELECT count(*) FROM events")).toLongLong();
        QVERIFY2(after >= before, qPrintable(QStringLiteral("%1 before the kill, %2 after").arg(before).arg(after)));
        // Whole transactions only: the ids have no holes.
        QCOMPARE(raw.value(QStringLiteral("SELECT max(id) FROM events")).toLongLong(), after);
    }
    cHistoryStore store;
    QVERIFY(store.open());
    QVERIFY(store.setAsidePath().isEmpty());
    // value(0) gives a default row if the page is empty, so a lost history fails the comparison
    // instead of reading past the end of the list.
    QCOMPARE(store.page({}, std::nullopt, 1).value(0).event.deviceName, QStringLiteral("Front Door"));
}

// Plays a day frame by frame: Anna rings, is answered, connected and let in, and the call ends;
// then Bob rings and nobody answers. The list expected after the restart is that sequence read
// from the bottom up.
void tst_History::operatorDaySurvivesRestart()
{
    auto rig = std::make_unique<TestSupport::DoorlinxRig>(1);
    // A ring answered here, a ring nobody answered, the door opened from this client.
    rig->status(QStringLiteral("4C"), QStringLiteral("1"));
    rig->status(QStringLiteral("01"), QStringLiteral("Anna"));
    QTRY_VERIFY(rig->widget<QPushButton>("pb_accept")->isVisible());
    // The request has to be taken out of the way, or the next receive() would return it in place
    // of the answer command.
    rig->a.drain(100); // the identification request
    rig->widget<QPushButton>("pb_accept")->click();
    QCOMPARE(TestSupport::DoorlinxRig::commandOf(rig->a.receive()), QStringLiteral("r2000"));
    rig->status(QStringLiteral("05"), QStringLiteral("Anna"));
    QTRY_VERIFY(rig->widget<QPushButton>("pb_openDoor")->isVisible());
    rig->widget<QPushButton>("pb_openDoor")->click();
    const QByteArray remote = rig->a.receive();
    QVERIFY(remote.startsWith("KSREM"));
    // The device's reply repeats the first 24 characters of the command it received, which is why
    // the command had to be read from the socket first.
    rig->status(QStringLiteral("1E"), QString::fromLatin1(remote.left(24)));
    rig->status(QStringLiteral("03"), QStringLiteral("Anna"));
    rig->status(QStringLiteral("01"), QStringLiteral("Bob"));
    rig->status(QStringLiteral("0A"));
    // Waiting for the call button makes sure that the last frames have been worked through.
    // Without it the window could be taken down before Bob's missed ring had become an event.
    QTRY_VERIFY(rig->widget<QPushButton>("pb_call")->isVisible());
    const QString folder = rig->dir.path();

    // A restart in the same folder (the rig keeps the folder while its window is gone).
    rig->window.reset();
    Doorlinx window;
    window.show();
    // Called by name; the result is checked, so a renamed slot fails here with a clear line and
    // not later with a missing window.
    QVERIFY(QMetaObject::invokeMethod(&window, "showHistory"));
    auto *history = window.findChild<cHistoryWindow *>();
    QVERIFY(history);
    QVERIFY(history->isVisible());
    QStringList rows;
    for (int row = 0; row < history->model()->rowCount(); ++row) {
        const cEvent &e = history->model()->eventAt(row).event;
        rows << e.deviceName + u'|' + e.kindText() + u'|' + e.detail;
    }
    QCOMPARE(rows, (QStringList{"A|missed|Bob", "A|ring|Bob", "A|ended|Anna", "A|door|Relay 1 activated for 2 seconds",
                                "A|connected|Anna", "A|answered|Anna", "A|ring|Anna"}));
    // Row 0 is Bob's missed ring, so its highlight has to come back from the stored kind alone.
    QVERIFY(history->model()->index(0, 0).data(Qt::BackgroundRole).isValid());
    QVERIFY(QDir::current().path() == folder);
}

void tst_History::historyIsBehindTheLogin()
{
    WorkDir dir;
    dir.writeIni("[Client]\nip=127.0.0.1\nport=" + QByteArray::number(TestSupport::freePort()) + "\n");
    Doorlinx window;
    window.show();
    QAction *history = nullptr;
    QMenu *view = nullptr;
    // The entry is looked for by its text, ampersand included, through all menus, and the menu
    // that holds it is remembered. The checks on enabling concern that menu as a whole, not the
    // entry alone.
    for (QAction *menu : window.menuBar()->actions()) {
        for (QAction *entry : menu->menu()->actions()) {
            if (entry->text() == QLatin1String("&History")) {
                history = entry;
                view = menu->menu();
            }
        }
    }
    QVERIFY(history);
    QCOMPARE(view->title(), QStringLiteral("&View"));
    QVERIFY(!view->isEnabled());

    // Calls the slot directly and so leaves out the login dialog; only what a login unlocks is of
    // interest here.
    QVERIFY(QMetaObject::invokeMethod(&window, "loggedIn"));
    QVERIFY(view->isEnabled());
    history->trigger();
    auto *shown = window.findChild<cHistoryWindow *>();
    QVERIFY(shown && shown->isVisible());
    QVERIFY(history->isChecked());
    QCOMPARE(shown->windowTitle(), QStringLiteral("History"));

    // Logging out closes it, as it closes the status window.
    for (QAction *entry : window.menuBar()->actions().at(3)->menu()->actions()) {
        if (entry->text() == QLatin1String("Log&out"))
            entry->trigger();
    }
    // Logging out has to undo all three: the menu is locked, the window is gone, and the entry's
    // check mark no longer claims that it is open.
    QVERIFY(!view->isEnabled());
    QVERIFY(!shown->isVisible());
    QVERIFY(!history->isChecked());
}

void tst_History::retention_data()
{
    QTest::addColumn<int>("days");
    QTest::addColumn<int>("logDays");
    QTest::addColumn<QStringList>("keptDetails");
    QTest::addColumn<QStringList>("keptLogs");

    const QDate today = QDate::currentDate();
    // Makes the file name for a log of that many days ago, counted from today's local date, so
    // that the rows stay right on whatever day the test runs.
    const auto log = [&](int daysAgo) {
        return QStringLiteral("RemoteLog_%1_10.0.0.1.txt").arg(today.addDays(-daysAgo).toString(u"yyyyMMdd"));
    };
    const QStringList others{QStringLiteral("RemoteLog_garbage_10.0.0.1.txt"), QStringLiteral("notes.txt")};
    // The first name has the prefix but no date in it, the second not even the prefix. Neither can
    // be given an age, so both stay in every row.
    const QStringList allLogs = QStringList{log(0), log(89), log(90), log(91), log(400)} + others;
    const QStringList allEvents{"1 day", "89 days", "91 days", "400 days"};
    // The history's days never touch the log files; those have days of their own.
    QTest::addRow("history 90 days, logs kept") << 90 << 0 << QStringList{"1 day", "89 days"} << allLogs;
    QTest::addRow("history 1 day, logs kept") << 1 << 0 << QStringList{"1 day"} << allLogs;
    QTest::addRow("0 keeps all") << 0 << 0 << allEvents << allLogs;
    // A log exactly 90 days old is still kept and one of 91 days is not.
    QTest::addRow("logs 90 days, history kept")
        << 0 << 90 << allEvents << QStringList{log(0), log(89), log(90)} + others;
    QTest::addRow("logs 1 day, history 90")
        << 90 << 1 << QStringList{"1 day", "89 days"} << QStringList{log(0)} + others;
}

void tst_History::retention()
{
    QFETCH(int, days);
    QFETCH(int, logDays);
    QFETCH(QStringList, keptDetails);
    QFETCH(QStringList, keptLogs);
    WorkDir dir;
    QVERIFY(QDir().mkdir(QStringLiteral("Logs")));
    const QDate today = QDate::currentDate();
    // Empty files are enough, as the age is taken from the date in the name: all of them have just
    // been created on disk.
    for (int ago : {0, 89, 90, 91, 400}) {
        QFile file(QStringLiteral("Logs/RemoteLog_%1_10.0.0.1.txt").arg(today.addDays(-ago).toString(u"yyyyMMdd")));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    for (const char *other : {"Logs/RemoteLog_garbage_10.0.0.1.txt", "Logs/notes.txt"}) {
        QFile file(QString::fromLatin1(other));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }

    cHistoryStore store;
    QVERIFY(store.open());
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // With a limit of 90, the 89-day event is made 89 days less an hour old and stays, and the
    // 91-day one 91 days and an hour old and goes. With a limit of 1, the youngest is 23 hours old
    // and stays. Appending from oldest to newest makes the page read "1 day" first, as the
    // expected lists do.
    for (int ago : {400, 91, 89, 1}) {
        // An hour inside the limit, so the run of the test does not move a row across it.
        const QDateTime time = now.addDays(-ago).addSecs(ago > days ? -3600 : 3600);
        store.append(makeEvent(time, QStringLiteral("10.0.0.1"), cEventKind::Ring,
                               QStringLiteral("%1 %2").arg(ago).arg(ago == 1 ? "day" : "days")));
    }
    QVERIFY(store.flush());

    cRetention retention(&store);
    QCOMPARE(retention.logDays(), 0);
    // Setting the days applies them at once; there is no timer to wait for before the rows and
    // files are compared.
    retention.setDays(days);
    retention.setLogDays(logDays);
    QStringList details;
    for (const cStoredEvent &row : store.page({}, std::nullopt, 10))
        details.append(row.event.detail);
    QCOMPARE(details, keptDetails);
    QStringList logs = QDir(QStringLiteral("Logs")).entryList(QDir::Files);
    // Both lists are sorted the same way, so only which files are left counts and not the order in
    // which the folder lists them.
    logs.sort();
    keptLogs.sort();
    QCOMPARE(logs, keptLogs);
}

// Two events, 40 and 100 days old, show each step. The default of 90 days removes the older one, a
// setting of 30 in the dialog the other. The log file of 400 days ago outlasts both and goes only
// when the logs get a limit of their own.
void tst_History::retentionSettingInGlobalSettings()
{
    WorkDir dir;
    dir.writeIni("[Client]\nip=127.0.0.1\nport=" + QByteArray::number(TestSupport::freePort()) + "\n");
    {
        cHistoryStore store;
        QVERIFY(store.open());
        store.append(
            makeEvent(QDateTime::currentDateTimeUtc().addDays(-40), QStringLiteral("10.0.0.1"), cEventKind::Ring));
        store.append(
            makeEvent(QDateTime::currentDateTimeUtc().addDays(-100), QStringLiteral("10.0.0.1"), cEventKind::Ring));
    }
    // Read by other programs: a log file of long ago stays until the operator says otherwise.
    QVERIFY(QDir().mkdir(QStringLiteral("Logs")));
    const QString oldLog =
        QStringLiteral("Logs/RemoteLog_%1_10.0.0.1.txt").arg(QDate::currentDate().addDays(-400).toString(u"yyyyMMdd"));
    QFile(oldLog).open(QIODevice::WriteOnly);
    QVERIFY(QFile::exists(oldLog));
    Doorlinx window;
    window.show();
    // The default of 90 days is applied right after start.
    QTRY_COMPARE(window.history()->page({}, std::nullopt, 10).size(), qsizetype(1));
    QVERIFY(QFile::exists(oldLog));

    // The answer has to be armed before the dialog is opened, because the call that opens it
    // returns only when the dialog has been closed.
    auto seen = TestSupport::answerModal([](QWidget *dialog) {
        auto *days = dialog->findChild<QSpinBox *>(QStringLiteral("sb_historyDays"));
        auto *logDays = dialog->findChild<QSpinBox *>(QStringLiteral("sb_logDays"));
        QVERIFY(days && logDays);
        QCOMPARE(days->value(), 90);
        QCOMPARE(days->maximum(), 36500);
        QCOMPARE(logDays->value(), 0);
        QCOMPARE(logDays->text(), QStringLiteral("all"));
        days->setValue(30);
        TestSupport::button(dialog, QStringLiteral("OK"))->click();
    });
    QVERIFY(QMetaObject::invokeMethod(&window, "globalSettings"));
    // The checks inside the answer run only if a dialog came. Without this line a dialog that
    // never opened would pass them all unnoticed.
    QVERIFY(seen->seen);
    QCOMPARE(seen->title, QStringLiteral("Global Settings"));
    QVERIFY(window.history()->page({}, std::nullopt, 10).isEmpty());
    QVERIFY(dir.readIni().contains("[History]\nkeepDays=30\n"));
    QVERIFY(QFile::exists(oldLog));

    // The second visit changes the log days alone. The file must be gone as soon as the dialog
    // closes, and the value is saved in a group of its own beside the history's.
    seen = TestSupport::answerModal([](QWidget *dialog) {
        auto *logDays = dialog->findChild<QSpinBox *>(QStringLiteral("sb_logDays"));
        QVERIFY(logDays);
        logDays->setValue(100);
        TestSupport::button(dialog, QStringLiteral("OK"))->click();
    });
    QVERIFY(QMetaObject::invokeMethod(&window, "globalSettings"));
    QVERIFY(seen->seen);
    QVERIFY(!QFile::exists(oldLog));
    QVERIFY(dir.readIni().contains("[Logs]\nkeepDays=100\n"));
}

void tst_History::modelPagesAndFilters()
{
    WorkDir dir;
    cHistoryStore store;
    QVERIFY(store.open());
    // 450 events over 450 minutes, three devices taking turns, every fifth one missed.
    for (int i = 0; i < 450; ++i)
        store.append(makeEvent(base.addSecs(60LL * i), QStringLiteral("10.0.0.%1").arg(i % 3 + 1),
                               i % 5 == 0 ? cEventKind::Missed : cEventKind::Ring, QString::number(i)));
    cLocalHistorySource source(&store);
    cHistoryModel model(&source);

    // Setting a filter reads the first page by itself. There is no flush() before it, so a read
    // has to take in events that are still queued.
    model.setFilter({});
    QCOMPARE(model.rowCount(), cHistoryModel::pageSize);
    QCOMPARE(model.eventAt(0).event.detail, QStringLiteral("449"));
    QVERIFY(model.canFetchMore({}));
    // After two more pages all 450 rows are there. Comparing each of them in the loop below would
    // show a row that was repeated or left out where two pages meet.
    model.fetchMore({});
    model.fetchMore({});
    QCOMPARE(model.rowCount(), 450);
    QVERIFY(!model.canFetchMore({}));
    for (int row = 0; row < 450; ++row)
        QCOMPARE(model.eventAt(row).event.detail, QString::number(449 - row));

    // Device and kind must both match. The numbers that qualify go from 10 to 445 in steps of 15,
    // which makes 435 / 15 + 1 = 30 rows.
    cHistoryFilter filter;
    filter.deviceIp = QStringLiteral("10.0.0.2");
    filter.kinds = {cEventKind::Missed};
    model.setFilter(filter);
    // i % 3 == 1 and i % 5 == 0: 10, 25, 40, ... 445
    QCOMPARE(model.rowCount(), 30);
    QCOMPARE(model.eventAt(0).event.detail, QStringLiteral("445"));
    QCOMPARE(model.eventAt(29).event.detail, QStringLiteral("10"));

    filter = {};
    // The start belongs to the range and the end does not: minutes 100 to 109 are found, ten rows,
    // and the event at exactly minute 110 is left out.
    filter.from = base.addSecs(60LL * 100);
    filter.to = base.addSecs(60LL * 110);
    model.setFilter(filter);
    QCOMPARE(model.rowCount(), 10);
    QCOMPARE(model.eventAt(0).event.detail, QStringLiteral("109"));
    QCOMPARE(model.eventAt(9).event.detail, QStringLiteral("100"));

    // New events come in on top, only those of the filter.
    filter = {};
    filter.deviceIp = QStringLiteral("10.0.0.1");
    model.setFilter(filter);
    QCOMPARE(model.rowCount(), 150);
    store.append(makeEvent(base.addDays(1), QStringLiteral("10.0.0.2"), cEventKind::Ring, QStringLiteral("other")));
    store.append(makeEvent(base.addDays(1), QStringLiteral("10.0.0.1"), cEventKind::Door, QStringLiteral("new")));
    model.refreshNewer();
    QCOMPARE(model.rowCount(), 151);
    QCOMPARE(model.eventAt(0).event.detail, QStringLiteral("new"));
    QCOMPARE(model.eventAt(1).event.detail, QStringLiteral("447"));
}

namespace {

// Pages answered when the test says, as the gateway's come: the reads wait in `pending`.
class LaterSource final : public cHistorySource
{
public:
    QString unavailable() const override { return {}; }
    // Only notes the filter and the callback and returns without a result, which leaves the model
    // waiting until the test calls answer(). Which row to continue after and how many rows are
    // wanted do not matter for these tests.
    void events(const cHistoryFilter &filter, const std::optional<cStoredEvent> &, int, const EventsDone &done) override
    {
        pending.append({filter, done});
    }
    // Unlike events() this answers at once, and with a problem, so that the calls view has a
    // message of its own to show.
    void calls(const cCallFilter &, const std::optional<cStoredEvent> &, int, const CallsDone &done) override
    {
        done({QStringLiteral("no calls here"), {}, 0});
    }
    void writeEvents(const cHistoryFilter &, QIODevice *, const ExportDone &done) override { done({}); }
    void writeCalls(const cCallFilter &, QIODevice *, const ExportDone &done) override { done({}); }
    // Answers read `i` with one row of `ip`, or with `problem`.
    void answer(int i, const QString &ip, const QString &problem = QString())
    {
        // Reads are answered by their index and in any order. An entry stays in the list after its
        // answer, so the indexes of later reads do not shift. The row's id is i + 1, which gives
        // the rows of different reads different ids.
        EventPage page;
        page.problem = problem;
        if (problem.isEmpty())
            page.rows = {{i + 1, makeEvent(base.addSecs(i), ip, cEventKind::Ring, QString())}};
        pending.at(i).second(page);
    }
    QList<QPair<cHistoryFilter, EventsDone>> pending;
};

} // namespace

void tst_History::windowOverPagesThatComeLater()
{
    WorkDir dir;
    LaterSource source;
    cHistoryWindow window(&source);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The device list, even an empty one, starts the first read; showing the window has not added
    // one of its own by then.
    window.deviceListUpdated({});
    QCOMPARE(source.pending.size(), 1);
    // A second filter before the first answer: the late answer to the first is dropped.
    window.setKinds({cEventKind::Ring});
    QCOMPARE(source.pending.size(), 2);
    source.answer(1, QStringLiteral("10.0.0.2"));
    source.answer(0, QStringLiteral("10.0.0.1"));
    QCOMPARE(window.model()->rowCount(), 1);
    QCOMPARE(window.model()->eventAt(0).event.deviceIp, QStringLiteral("10.0.0.2"));

    // A page that failed says so instead of an empty table, and the next read that works clears it.
    window.applyFilter();
    source.answer(2, QString(), QStringLiteral("The gateway's history could not be read: the gateway did not answer."));
    QCOMPARE(window.model()->rowCount(), 0);
    QCOMPARE(window.stateText(),
             QStringLiteral("The gateway's history could not be read: the gateway did not answer."));
    auto *notice = window.findChild<QLabel *>(QStringLiteral("lbl_historyState"));
    QVERIFY(notice && notice->isVisible());
    // Read again on its own a little later.
    QTRY_COMPARE_WITH_TIMEOUT(source.pending.size(), 4, 8000);
    source.answer(3, QStringLiteral("10.0.0.3"));
    QCOMPARE(window.model()->rowCount(), 1);
    QCOMPARE(window.stateText(), QString());
    QVERIFY(!notice->isVisible());

    // The other view's problem is the one shown while it is.
    window.setView(cHistoryWindow::CallsView);
    QCOMPARE(window.stateText(), QStringLiteral("no calls here"));
}

void tst_History::windowShowsMissedAndNewEvents()
{
    WorkDir dir;
    cHistoryStore store;
    QVERIFY(store.open());
    store.append(makeEvent(base, QStringLiteral("10.0.0.1"), cEventKind::Ring, QStringLiteral("0815")));
    store.append(makeEvent(base.addSecs(30), QStringLiteral("10.0.0.1"), cEventKind::Missed, QStringLiteral("0815")));
    cHistoryWindow window(&store);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *view = window.findChild<QTableView *>(QStringLiteral("tv_history"));
    QAbstractItemModel *model = view->model();
    QCOMPARE(model->rowCount(), 2);
    QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Time"));
    QCOMPARE(model->index(0, cHistoryModel::EventColumn).data().toString(), QStringLiteral("Missed"));
    QCOMPARE(model->index(0, cHistoryModel::DeviceColumn).data().toString(), QStringLiteral("Door 1 (10.0.0.1)"));
    QCOMPARE(model->index(0, cHistoryModel::TimeColumn).data().toString(),
             base.addSecs(30).toLocalTime().toString(u"yyyy-MM-dd HH:mm:ss"));
    // A missed ring stands out; a ring does not.
    QVERIFY(model->index(0, cHistoryModel::DetailColumn).data(Qt::BackgroundRole).isValid());
    QVERIFY(model->index(0, cHistoryModel::DetailColumn).data(Qt::FontRole).value<QFont>().bold());
    QVERIFY(!model->index(1, cHistoryModel::DetailColumn).data(Qt::BackgroundRole).isValid());

    // An event written while the window is open appears on top.
    store.append(makeEvent(QDateTime::currentDateTimeUtc(), QStringLiteral("10.0.0.1"), cEventKind::Door));
    // Nothing in the test asks for the new row, so it can only arrive through the event loop;
    // hence the comparison that keeps trying.
    QTRY_COMPARE(model->rowCount(), 3);
    QCOMPARE(model->index(0, cHistoryModel::EventColumn).data().toString(), QStringLiteral("Door"));

    // The kind filter.
    window.setKinds({cEventKind::Ring});
    QCOMPARE(model->rowCount(), 1);
    // The date range: the local day of the events only.
    window.setKinds({});
    window.findChild<QCheckBox *>(QStringLiteral("check_historyRange"))->setChecked(true);
    window.findChild<QDateEdit *>(QStringLiteral("de_historyFrom"))->setDate(base.toLocalTime().date());
    window.findChild<QDateEdit *>(QStringLiteral("de_historyTo"))->setDate(base.toLocalTime().date());
    // The ring and the missed one, both on base's local day, remain. The door event carries the
    // present time and falls out. With the same date at both ends, the end date has to count as a
    // whole day.
    QCOMPARE(model->rowCount(), 2);
}

// Two rules meet here. A field with a comma, quote or line break is put in quotes with its own
// quotes doubled, and a text a spreadsheet would take for a formula gets an apostrophe in front.
void tst_History::csvFields_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("field");
    QTest::addRow("plain") << "Anna"
                           << "Anna";
    QTest::addRow("comma") << "a,b"
                           << "\"a,b\"";
    QTest::addRow("quote") << "say \"hi\""
                           << "\"say \"\"hi\"\"\"";
    QTest::addRow("line break") << "a\nb"
                                << "\"a\nb\"";
    QTest::addRow("carriage return") << "a\rb"
                                     << "\"a\rb\"";
    QTest::addRow("empty") << ""
                           << "";
    // Both rules at once: the apostrophe goes in front of the text first, and the result is then
    // quoted because of the quotes inside it.
    QTest::addRow("formula") << "=HYPERLINK(\"x\")"
                             << "\"'=HYPERLINK(\"\"x\"\")\"";
    QTest::addRow("at sign") << "@SUM(A1)"
                             << "'@SUM(A1)";
    QTest::addRow("minus formula") << "-1+2*A1"
                                   << "'-1+2*A1";
    // A leading plus or minus does not make a formula by itself. This number and the single dash
    // below stay as they are, while "-1+2*A1" above is marked.
    QTest::addRow("phone number") << "+49 30 1234"
                                  << "+49 30 1234";
    QTest::addRow("no call") << "-"
                             << "-";
}

void tst_History::csvFields()
{
    QFETCH(QString, text);
    QFETCH(QString, field);
    QCOMPARE(HistoryCsv::field(text), field);
}

void tst_History::exportReadsBackInASpreadsheetReader()
{
    WorkDir dir;
    dir.writeIni("[Client]\nip=127.0.0.1\nport=" + QByteArray::number(TestSupport::freePort()) + "\n");
    // Quotes, a comma, a line break and letters outside ASCII in one field, to go out through the
    // export and come back unchanged from a reader that shares no code with it.
    const QString detail = QStringLiteral("He said \"hello, door\"\nthen left, Größe 1");
    cHistoryStore store;
    QVERIFY(store.open());
    store.append(makeEvent(base, QStringLiteral("10.0.0.1"), cEventKind::Ring, detail));
    store.append(makeEvent(base.addSecs(5), QStringLiteral("10.0.0.2"), cEventKind::Missed, QStringLiteral("=1+2")));
    store.append(makeEvent(base.addSecs(9), QStringLiteral("10.0.0.1"), cEventKind::Door, QStringLiteral("Relay 1")));

    cHistoryWindow window(&store);
    SIP_Device one(QStringLiteral("Door 1"), QStringLiteral("10.0.0.1"), 5000, QStringLiteral("FFFF"), {}, {}, {});
    window.deviceListUpdated({&one});
    window.show();
    // The filtered rows only: device 10.0.0.1.
    auto *device = window.findChild<QComboBox *>(QStringLiteral("cb_historyDevice"));
    device->setCurrentIndex(device->findData(QStringLiteral("10.0.0.1")));
    QCOMPARE(window.model()->rowCount(), 2);

    const QString path = QDir::current().filePath(QStringLiteral("export.csv"));
    auto seen = TestSupport::answerModal([&path](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        QVERIFY(dialog);
        QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
        dialog->selectFile(path);
        // Called by name because QFileDialog declares accept() protected, and queued so that it
        // runs after this answer has returned.
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    });
    window.findChild<QPushButton *>(QStringLiteral("pb_historyExport"))->click();
    QVERIFY(seen->seen);
    QCOMPARE(seen->title, QStringLiteral("Export History"));
    QVERIFY(QFile::exists(path));

    const QJsonArray rows = readCsvWithPython(path);
    // The header and the two events of the chosen device. The newest comes first, as in the table.
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows.at(0).toArray().toVariantList(),
             (QVariantList{"local_time", "utc_time", "device_name", "device_ip", "kind", "detail"}));
    const QJsonArray newest = rows.at(1).toArray();
    QCOMPARE(newest.at(1).toString(), QStringLiteral("2026-03-01T08:30:24.123Z"));
    QCOMPARE(newest.at(4).toString(), QStringLiteral("door"));
    const QJsonArray ring = rows.at(2).toArray();
    QCOMPARE(ring.at(0).toString(), base.toLocalTime().toString(u"yyyy-MM-dd HH:mm:ss.zzz"));
    QCOMPARE(ring.at(1).toString(), QStringLiteral("2026-03-01T08:30:15.123Z"));
    QCOMPARE(ring.at(2).toString(), QStringLiteral("Door 1"));
    QCOMPARE(ring.at(3).toString(), QStringLiteral("10.0.0.1"));
    QCOMPARE(ring.at(4).toString(), QStringLiteral("ring"));
    QCOMPARE(ring.at(5).toString(), detail);

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Looked at as raw bytes, since the csv reader accepts other line endings as well and would
    // not show whether the lines end with a carriage return and a line feed.
    QVERIFY(file.readAll().startsWith("local_time,utc_time,device_name,device_ip,kind,detail\r\n"));
}

void tst_History::exportNeverThroughALink_data()
{
    QTest::addColumn<bool>("dangling");
    QTest::addRow("link to another file") << false;
    QTest::addRow("dangling link") << true;
}

// A link under the export's name is replaced by the export; what it leads to stays as it was.
void tst_History::exportNeverThroughALink()
{
    // The dangling row leaves out the target file. If the export were written through the link,
    // the target would be changed in one row and created in the other; both are checked at the
    // end.
    QFETCH(bool, dangling);
    WorkDir dir;
    cHistoryStore store;
    QVERIFY(store.open());
    store.append(makeEvent(base, QStringLiteral("10.0.0.1"), cEventKind::Ring, QStringLiteral("7")));
    const QString target = QDir::current().filePath(QStringLiteral("theirs"));
    if (!dangling) {
        QFile theirs(target);
        QVERIFY(theirs.open(QIODevice::WriteOnly));
        theirs.write("theirs\n");
    }
    QVERIFY(QFile::link(target, QStringLiteral("History.csv")));
    cHistoryWindow window(&store);
    // Called directly with a path, without the file dialog. The name is relative and so means the
    // link just made in the test's folder.
    QVERIFY(window.exportTo(QStringLiteral("History.csv")));
    const QFileInfo written(QStringLiteral("History.csv"));
    QVERIFY(!written.isSymLink());
    // One header line and the single event, so the file that took the link's place holds the
    // complete export.
    QCOMPARE(readCsvWithPython(written.filePath()).size(), 2);
    QCOMPARE(QFileInfo::exists(target), !dangling);
    if (!dangling) {
        QFile theirs(target);
        QVERIFY(theirs.open(QIODevice::ReadOnly));
        QCOMPARE(theirs.readAll(), QByteArray("theirs\n"));
    }
}

// Provides main() with an application object that allows widgets. The .moc file is included after
// it because a class with Q_OBJECT that is defined in a .cpp file needs its generated code in the
// same file.
QTEST_MAIN(tst_History)
#include "tst_history.moc"
