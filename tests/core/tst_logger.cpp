/*
 * Checks how cLogger turns status messages into one log file per device address and day, and how
 * it behaves when the Logs folder or a file is missing, moved, full or not its own. Messages given
 * to logMessage() wait in the logger until flush(), the next turn of the event loop or its
 * destructor writes them, so a case has to bring about one of these before readLog() looks at the
 * disk. Format cases compare logLine() and logFileName() at a fixed time and date, while file
 * cases use today's date and leave the time out of the comparison. Refusals are seen through the
 * problem signal, which is counted to prove that a notice is not repeated.
 */
#include "TestSupport.h"

#include "monitor/cLogger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <memory>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// A file that is missing or cannot be opened gives the same empty result as an empty file, so a
// case that expects lines has to count them or look for their text.
QByteArray readLog(const QString &ip)
{
    // The file is opened anew on every call, so the result is what has reached the disk, not what
    // a logger still holds back.
    QFile file(cLogger::logFileName(QDate::currentDate(), ip));
#ifdef Q_OS_WIN
    // The lines end in CR LF there (tst_logfile checks that); read as text, they compare as here.
    const QIODevice::OpenMode mode = QIODevice::ReadOnly | QIODevice::Text;
#else
    const QIODevice::OpenMode mode = QIODevice::ReadOnly;
#endif
    return file.open(mode) ? file.readAll() : QByteArray();
}

// The line without its "[HH:mm:ss]" time, which the file tests cannot know.
QByteArray untimed(const QByteArray &line)
{
    // The stamp is one bracket, eight characters of time and one bracket, 10 in all, so the rest
    // starts with the blanks before "Device:".
    return line.mid(10);
}

} // namespace

// A slot whose name ends in _data supplies the rows for the test of the same name. Qt Test runs
// init() and cleanup() around each row, so no row finds files left by another.
class tst_Logger : public QObject
{
    Q_OBJECT

private slots:
    void init() { workDir = std::make_unique<TestSupport::WorkDir>(); }
    // This also runs after a failed check, because a failing QVERIFY returns from the test
    // function and Qt Test then still calls cleanup().
    void cleanup() { workDir.reset(); }

    void line_data();
    void line();
    void fileName_data();
    void fileName();
    void appendsPerDeviceAndDay();
    void latin1Bytes();
    void removedFolder();
    void createsFolderOnce();
    void ownerOnly();
    void plantedPath_data();
    void plantedPath();
    void reopensMovedFile_data();
    void reopensMovedFile();
    void dailyLimit();
    void foreignOrOpenPlaces_data();
    void foreignOrOpenPlaces();
    void ownFolderIsClosed();
    void linesOfATurnGoOutTogether();

private:
    // Null between cases. File names in the cases are relative, so they depend on this object
    // being alive while a case runs.
    std::unique_ptr<TestSupport::WorkDir> workDir;
};

// The rows fix the columns of a line: the number is right-aligned to 3 places and the status
// filled with blanks to 40, but neither is cut when it is longer. Control characters turn into
// question marks, one for one.
void tst_Logger::line_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("seqNr");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("param");
    QTest::addColumn<QString>("expected");
    // Ends just before the number, so that each row spells out the padding of its own number.
    const QString head = QStringLiteral("[07:05:09]     Device: Entrance     Ip: 192.168.0.20     SeqNr: ");
    // "Call ended" has 10 characters, so 30 blanks fill the 40. An empty parameter still leaves
    // its label and the blank after it.
    QTest::addRow("example") << "Entrance" << 7 << "Call ended"
                             << ""
                             << head + "  7     Status: Call ended" + QString(30, QLatin1Char(' ')) +
                                    "     Parameter: \n";
    QTest::addRow("two digits") << "Entrance" << 42 << "Idle"
                                << "x"
                                << head + " 42     Status: Idle" + QString(36, QLatin1Char(' ')) +
                                       "     Parameter: x\n";
    QTest::addRow("three digits") << "Entrance" << 255 << "Idle"
                                  << ""
                                  << head + "255     Status: Idle" + QString(36, QLatin1Char(' ')) +
                                         "     Parameter: \n";
    // The largest quint16 takes five places where three are planned; the columns behind it move
    // right and no digit is lost.
    QTest::addRow("not cut") << "Entrance" << 65535 << "Idle"
                             << ""
                             << head + "65535     Status: Idle" + QString(36, QLatin1Char(' ')) + "     Parameter: \n";
    // Exactly as long as the status column, so no blank is added. The next row makes it 43
    // characters, which shows that the padding is a minimum and not a limit.
    const QString forty = QStringLiteral("0123456789012345678901234567890123456789");
    QTest::addRow("status of 40") << "Entrance" << 1 << forty << "p"
                                  << head + "  1     Status: " + forty + "     Parameter: p\n";
    QTest::addRow("longer status") << "Entrance" << 1 << forty + "XYZ"
                                   << "p" << head + "  1     Status: " + forty + "XYZ     Parameter: p\n";
    // A device must not be able to end the line early or forge a second one.
    QTest::addRow("newline in parameter")
        << "Entrance" << 3 << "Idle"
        << "a\nb\r\n[00:00:00]"
        << head + "  3     Status: Idle" + QString(36, QLatin1Char(' ')) + "     Parameter: a?b??[00:00:00]\n";
    QTest::addRow("controls elsewhere") << "En\ttrance" << 3 << QStringLiteral("Id\x7f") + QChar(0x85) + "le"
                                        << ""
                                        << QStringLiteral("[07:05:09]     Device: En?trance     Ip: 192.168.0.20     "
                                                          "SeqNr:   3     Status: Id??le") +
                                               QString(34, QLatin1Char(' ')) + "     Parameter: \n";
}

void tst_Logger::line()
{
    QFETCH(QString, name);
    QFETCH(int, seqNr);
    QFETCH(QString, status);
    QFETCH(QString, param);
    QFETCH(QString, expected);
    // An hour, minute and second below ten show that each is filled to two digits. The number
    // column is an int because the rows are plain integers; their values stay within quint16, so
    // the cast changes none.
    QCOMPARE(cLogger::logLine(QTime(7, 5, 9), name, QStringLiteral("192.168.0.20"), quint16(seqNr), status, param),
             expected);
}

// A plain dotted address goes into the name as it is. In the other rows everything but letters and
// digits is written as a percent sign and two hex digits, the dots included.
void tst_Logger::fileName_data()
{
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("expected");
    QTest::addRow("dotted") << "192.168.0.20"
                            << "Logs/RemoteLog_20240305_192.168.0.20.txt";
    QTest::addRow("short dotted") << "10.0.0.1"
                                  << "Logs/RemoteLog_20240305_10.0.0.1.txt";
    // With the slashes escaped the text is a single name, and with the dots escaped no ".." is
    // left that could lead out of Logs.
    QTest::addRow("climbing") << "../../etc/x"
                              << "Logs/RemoteLog_20240305_%2E%2E%2F%2E%2E%2Fetc%2Fx.txt";
    QTest::addRow("backslash") << "..\\x"
                               << "Logs/RemoteLog_20240305_%2E%2E%5Cx.txt";
    QTest::addRow("ipv6") << "::1"
                          << "Logs/RemoteLog_20240305_%3A%3A1.txt";
    // A valid address at the front does not keep its own dots: one foreign character behind it has
    // the whole text escaped.
    QTest::addRow("dotted with a tail") << "10.0.0.1/.."
                                        << "Logs/RemoteLog_20240305_10%2E0%2E0%2E1%2F%2E%2E.txt";
    // A line feed at the end is enough to make the text no address, so its dots become %2E and the
    // line feed %0A.
    QTest::addRow("control") << "1.2.3.4\n"
                             << "Logs/RemoteLog_20240305_1%2E2%2E3%2E4%0A.txt";
    // An empty address still gives a usable name, ending in the underscore before the extension.
    QTest::addRow("empty") << ""
                           << "Logs/RemoteLog_20240305_.txt";
}

void tst_Logger::fileName()
{
    QFETCH(QString, ip);
    QFETCH(QString, expected);
    const QString name = cLogger::logFileName(QDate(2024, 3, 5), ip);
    QCOMPARE(name, expected);
    // Checked apart from the exact spelling: whatever the address text holds, the file has to lie
    // directly in Logs.
    QCOMPARE(QFileInfo(name).absolutePath(), QDir(QStringLiteral("Logs")).absolutePath());
}

void tst_Logger::appendsPerDeviceAndDay()
{
    cLogger logger;
    const QString a = QStringLiteral("127.0.0.2");
    const QString b = QStringLiteral("127.0.0.3");
    logger.logMessage(QStringLiteral("Door"), a, 1, QStringLiteral("Ringing"), QString());
    logger.logMessage(QStringLiteral("Door"), b, 2, QStringLiteral("Idle"), QString());
    logger.logMessage(QStringLiteral("Other entry"), a, 3, QStringLiteral("Connected"), QStringLiteral("12"));
    logger.flush();

    // Put together by hand and not with logFileName(), so that the name on disk is checked
    // independently of the function that readLog() relies on.
    const QString expectedName = QStringLiteral("Logs/RemoteLog_") +
                                 QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) + "_127.0.0.2.txt";
    QVERIFY(QFile::exists(expectedName));
    const QList<QByteArray> linesA = readLog(a).split('\n');
    QCOMPARE(linesA.size(), 3); // two lines and the empty rest after the last line end
    QVERIFY(linesA.at(2).isEmpty());
    // split() took the line end away and logLine() includes it, so it is put back before
    // comparing. The stamps, one real and one 00:00:00, are cut from both sides.
    QCOMPARE(untimed(linesA.at(0) + '\n'),
             untimed(cLogger::logLine(QTime(0, 0), QStringLiteral("Door"), a, 1, QStringLiteral("Ringing"), QString())
                         .toLatin1()));
    QCOMPARE(untimed(linesA.at(1) + '\n'), untimed(cLogger::logLine(QTime(0, 0), QStringLiteral("Other entry"), a, 3,
                                                                    QStringLiteral("Connected"), QStringLiteral("12"))
                                                       .toLatin1()));
    // The comparison above threw the stamp away, so its form is checked here: the first 10
    // characters have to parse as a time.
    QVERIFY(QTime::fromString(QString::fromLatin1(linesA.at(0).left(10)), QStringLiteral("[HH:mm:ss]")).isValid());
    const QByteArray fileB = readLog(b);
    QCOMPARE(fileB.count('\n'), 1);
    QVERIFY(fileB.contains("Ip: 127.0.0.3     SeqNr:   2     Status: Idle"));
    // Three messages, two addresses, two files, and nothing else left in the folder.
    QCOMPARE(QDir(QStringLiteral("Logs")).entryList(QDir::Files).size(), 2);
}

// The file holds Latin-1, one byte per character. U+00E9 exists there as E9; the euro sign U+20AC
// does not and is written as a question mark.
void tst_Logger::latin1Bytes()
{
    cLogger logger;
    const QString ip = QStringLiteral("127.0.0.2");
    logger.logMessage(QStringLiteral("Caf\u00e9"), ip, 9, QStringLiteral("Idle"), QStringLiteral("5\u20ac"));
    logger.flush();
    const QByteArray text = readLog(ip);
    QVERIFY(text.contains("Device: Caf\xe9     Ip:"));
    QVERIFY(text.endsWith("Parameter: 5?\n"));
}

void tst_Logger::removedFolder()
{
    cLogger logger;
    const QString ip = QStringLiteral("127.0.0.2");
    // rmdir() succeeds only on an existing, empty folder, so this also proves that the constructor
    // made Logs and put nothing in it.
    QVERIFY(QDir().rmdir(QStringLiteral("Logs")));
    logger.logMessage(QStringLiteral("Door"), ip, 1, QStringLiteral("Lost"), QString());
    logger.flush();
    // The logger does not make the folder again in the middle of its run; the line is given up.
    QVERIFY(!QDir(QStringLiteral("Logs")).exists());

    QVERIFY(QDir().mkdir(QStringLiteral("Logs")));
    logger.logMessage(QStringLiteral("Door"), ip, 2, QStringLiteral("Kept"), QString());
    logger.flush();
    const QByteArray text = readLog(ip);
    // One line and not two: the same logger writes again once the folder is back, but the line
    // lost before is not made up for.
    QCOMPARE(text.count('\n'), 1);
    QVERIFY(text.contains("SeqNr:   2     Status: Kept"));
}

void tst_Logger::createsFolderOnce()
{
    QVERIFY(!QDir(QStringLiteral("Logs")).exists());
    {
        // There is no flush() in this block, so the line counted below can only come from the
        // destructor at the end of the block.
        cLogger logger;
        QVERIFY(QDir(QStringLiteral("Logs")).exists());
        logger.logMessage(QStringLiteral("Door"), QStringLiteral("127.0.0.2"), 1, QStringLiteral("Idle"), QString());
    }
    // A second logger finds the folder and leaves what is in it.
    cLogger again;
    QCOMPARE(readLog(QStringLiteral("127.0.0.2")).count('\n'), 1);
}

void tst_Logger::ownerOnly()
{
#ifdef Q_OS_WIN
    QSKIP("no POSIX modes on Windows: the file takes the working folder's ACL");
#else
    // Even a careless umask must not let other users read visitors' names.
    const mode_t previous = ::umask(0);
    // Created while the umask is 0, when the system takes no bit away: the modes checked below are
    // then the logger's own doing.
    cLogger logger;
    logger.logMessage(QStringLiteral("Door"), QStringLiteral("127.0.0.2"), 1, QStringLiteral("Idle"), QString());
    // Has to come before the umask is restored, so that folder and file are both created under the
    // umask of 0.
    logger.flush();
    ::umask(previous);
    struct stat folder = {};
    struct stat file = {};
    QVERIFY(::stat("Logs", &folder) == 0);
    QVERIFY(
        ::stat(QFile::encodeName(cLogger::logFileName(QDate::currentDate(), QStringLiteral("127.0.0.2"))).constData(),
               &file) == 0);
    // The mask drops the file type bits that st_mode carries along with the permissions.
    QCOMPARE(folder.st_mode & 0777, mode_t(0700));
    QCOMPARE(file.st_mode & 0777, mode_t(0600));
#endif
}

// The second column is only the tail of the notice; the test puts the path of today's file in
// front, as it is not a constant.
void tst_Logger::plantedPath_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("said");
    QTest::addRow("symbolic link to another file") << "link"
                                                   << " is a symbolic link: not written";
    // The target does not exist. Writing through this link would create it, which the test looks
    // for afterwards.
    QTest::addRow("dangling link") << "dangling"
                                   << " is a symbolic link: not written";
    QTest::addRow("fifo") << "fifo"
                          << " is not a regular file: not written";
}

void tst_Logger::plantedPath()
{
    QFETCH(QString, kind);
    QFETCH(QString, said);
#ifdef Q_OS_WIN
    if (kind == QLatin1String("fifo"))
        QSKIP("no fifos on Windows");
    QSKIP("QFile::link makes a shortcut on Windows, an ordinary file");
#else
    // The logger comes first because its constructor makes the Logs folder in which the link or
    // fifo is then placed.
    cLogger logger;
    QSignalSpy problems(&logger, &cLogger::problem);
    const QString ip = QStringLiteral("127.0.0.2");
    const QString path = cLogger::logFileName(QDate::currentDate(), ip);
    QFile victim(QStringLiteral("victim.txt"));
    QVERIFY(victim.open(QIODevice::WriteOnly));
    victim.write("precious\n");
    victim.close();
    // A relative link is resolved from the folder it lies in, so "../victim.txt" in Logs means
    // victim.txt in the working folder.
    if (kind == QLatin1String("link"))
        QVERIFY(QFile::link(QStringLiteral("../victim.txt"), path));
    else if (kind == QLatin1String("dangling"))
        QVERIFY(QFile::link(QStringLiteral("../made.txt"), path));
    else
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);

    // The lines are dropped, said once; the program neither blocks nor writes through what was planted.
    for (int i = 1; i <= 3; ++i) {
        // Each line is flushed on its own, which gives the logger three chances to report; the
        // count of one below shows that it uses just the first.
        logger.logMessage(QStringLiteral("Door"), ip, quint16(i), QStringLiteral("Ringing"), QStringLiteral("forged"));
        logger.flush();
    }
    QVERIFY(victim.open(QIODevice::ReadOnly));
    QCOMPARE(victim.readAll(), QByteArray("precious\n"));
    QVERIFY(!QFile::exists(QStringLiteral("made.txt")));
    QCOMPARE(problems.count(), 1);
    QCOMPARE(problems.at(0).at(0).toString(), path + said);
    // Another device's file is written as always.
    logger.logMessage(QStringLiteral("Gate"), QStringLiteral("127.0.0.3"), 2, QStringLiteral("Idle"), QString());
    logger.flush();
    QCOMPARE(readLog(QStringLiteral("127.0.0.3")).count('\n'), 1);
#endif
}

void tst_Logger::reopensMovedFile_data()
{
    QTest::addColumn<bool>("deleted");
    QTest::addRow("moved away") << false;
    QTest::addRow("deleted") << true;
}

// A log file may be moved or deleted while the logger has it open. The later lines have to reach a
// new file under the usual name, and the moved one keeps what was written before.
void tst_Logger::reopensMovedFile()
{
    QFETCH(bool, deleted);
    cLogger logger;
    const QString ip = QStringLiteral("127.0.0.2");
    const QString path = cLogger::logFileName(QDate::currentDate(), ip);
    // On POSIX no flush() follows, yet the file can be renamed or removed next, so it exists as
    // soon as logMessage() returns. The waiting line goes out during qWait(), into the file that
    // was moved.
    logger.logMessage(QStringLiteral("Door"), ip, 1, QStringLiteral("First"), QString());
#ifdef Q_OS_WIN
    // Windows moves or deletes no file that is open: the line goes out, and the file is closed, first.
    logger.flush();
#endif
    QVERIFY(deleted ? QFile::remove(path) : QFile::rename(path, QStringLiteral("Logs/rotated.txt")));

    // Within one check interval the next line finds the file gone and starts it afresh.
    QTest::qWait(cLogger::checkIntervalMs + 50);
    logger.logMessage(QStringLiteral("Door"), ip, 2, QStringLiteral("Second"), QString());
    logger.logMessage(QStringLiteral("Door"), ip, 3, QStringLiteral("Third"), QString());
    logger.flush();
    const QByteArray fresh = readLog(ip);
    QCOMPARE(fresh.count('\n'), 2);
    QVERIFY(fresh.contains("Status: Second"));
    QVERIFY(fresh.contains("Status: Third"));
    // A deleted file cannot be read again, so only the moved one is checked. It holds the first
    // line alone: nothing later went in through the old open file.
    if (!deleted) {
        QFile rotated(QStringLiteral("Logs/rotated.txt"));
        QVERIFY(rotated.open(QIODevice::ReadOnly));
        const QByteArray old = rotated.readAll();
        QCOMPARE(old.count('\n'), 1);
        QVERIFY(old.contains("Status: First"));
    }
}

void tst_Logger::dailyLimit()
{
    const QString flooding = QStringLiteral("127.0.0.2");
    const QString quiet = QStringLiteral("127.0.0.3");
    // Numbers up to 999 take the same three places, so this length holds for all of the flooding
    // device's messages: 130 characters with the line feed.
    const qint64 lineBytes =
        cLogger::logLine(QTime(0, 0), QStringLiteral("Door"), flooding, 1, QStringLiteral("Idle"), QString()).size();
    // 5 * 130 + 65 = 715 bytes: five lines take 650 and fit, a sixth would need 780. The half line
    // leaves room for the extra byte per line of CR LF.
    const qint64 limit = 5 * lineBytes + lineBytes / 2;
    {
        cLogger logger;
        logger.setDailyLimit(limit);
        // The quiet device writes at i = 0 and i = 10. By the second the other file is already
        // full, so its two lines show that the limit counts per file.
        for (int i = 0; i < 20; ++i) {
            logger.logMessage(QStringLiteral("Door"), flooding, quint16(i), QStringLiteral("Idle"), QString());
            if (i % 10 == 0)
                logger.logMessage(QStringLiteral("Gate"), quiet, quint16(i), QStringLiteral("Idle"), QString());
        }
    }
    // Five lines fit; then one line says the rest of the day is dropped.
    QList<QByteArray> lines = readLog(flooding).split('\n');
    // Five messages, the notice and the empty rest after the last line end. The notice itself may
    // go beyond the limit.
    QCOMPARE(lines.size(), 7);
    QVERIFY(lines.at(4).contains("SeqNr:   4     Status: Idle"));
    // Numbers start at 0, so five lines end with 4, and the notice carries the number of the first
    // message it replaces, 5.
    QVERIFY2(lines.at(5).contains("SeqNr:   5     Status: Log file limit reached"), lines.at(5).constData());
    QVERIFY(lines.at(5).contains("Parameter: the rest of this day's messages are dropped"));
    QCOMPARE(readLog(quiet).count('\n'), 2);

    // The next start on the same day finds the file full and adds nothing, not even a second notice.
    cLogger again;
    // The limit belongs to the object, so the second logger has to be given it again; how full the
    // file is, it has to find out from the disk.
    again.setDailyLimit(limit);
    again.logMessage(QStringLiteral("Door"), flooding, 99, QStringLiteral("Idle"), QString());
    again.flush();
    QCOMPARE(readLog(flooding).split('\n').size(), 7);
}

void tst_Logger::foreignOrOpenPlaces_data()
{
    QTest::addColumn<QString>("planted");
    QTest::addColumn<QString>("notice");
    const QString file = cLogger::logFileName(QDate::currentDate(), QStringLiteral("127.0.0.2"));
    QTest::addRow("Logs is a link to another folder") << "folder link"
                                                      << "Logs is a symbolic link: no log file is written";
    QTest::addRow("Logs of another user") << "foreign folder"
                                          << "Logs belongs to another user: no log file is written";
    QTest::addRow("today's file of another user") << "foreign file" << file + " belongs to another user: not written";
    QTest::addRow("today's own file writable by all") << "open file" << file + " can be written by others: not written";
}

// The place is prepared before the logger exists, then messages are sent in two rounds. The logger
// has to refuse with one notice and leave what it found as it was.
void tst_Logger::foreignOrOpenPlaces()
{
    QFETCH(QString, planted);
    QFETCH(QString, notice);
#ifdef Q_OS_WIN
    if (planted == QLatin1String("folder link"))
        QSKIP("QFile::link makes a shortcut on Windows, an ordinary file");
    QSKIP("no POSIX owners or modes on Windows: the files take the working folder's ACL");
#else
    // Giving a file to another user takes root rights, so these rows are skipped otherwise; the
    // link and the open file can be planted by anyone.
    if (planted.startsWith(QLatin1String("foreign")) && ::geteuid() != 0)
        QSKIP("a folder or file of another user needs root to plant");
    const QString ip = QStringLiteral("127.0.0.2");
    const QString path = cLogger::logFileName(QDate::currentDate(), ip);
    QTemporaryDir elsewhere;
    // Known content, so that an append, a truncation or a replacement would each show in the
    // comparison at the end.
    const QByteArray planted0666 = "lines of someone else\n";
    if (planted == QLatin1String("folder link")) {
        QVERIFY(QFile::link(elsewhere.path(), QStringLiteral("Logs")));
    } else {
        QVERIFY(QDir().mkdir(QStringLiteral("Logs")));
        if (planted == QLatin1String("foreign folder")) {
            QVERIFY(::chmod("Logs", 0777) == 0);
            QVERIFY(::chown("Logs", 65534, 65534) == 0);
        } else {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(planted0666);
            file.close();
            // Set with chmod because the umask would take bits from the mode at creation. The
            // foreign file gets 0666 as well, so that row also shows that the notice names the
            // owner and not the mode.
            QVERIFY(::chmod(QFile::encodeName(path).constData(), 0666) == 0);
            if (planted == QLatin1String("foreign file"))
                QVERIFY(::chown(QFile::encodeName(path).constData(), 65534, 65534) == 0);
        }
    }

    // Constructed only now because the constructor makes Logs if it is missing, and mkdir() or the
    // link above would then fail.
    cLogger logger;
    // A spy records from its creation on, so the single notice counted below has to be emitted
    // after the constructor has finished.
    QSignalSpy problems(&logger, &cLogger::problem);
    for (quint16 i = 1; i <= 3; ++i)
        logger.logMessage(QStringLiteral("Door"), ip, i, QStringLiteral("Ringing"), QStringLiteral("visitor"));
    logger.flush();
    // Waiting past the check interval gives the logger occasion to look at the place again; the
    // fourth message must still not bring a second notice.
    QTest::qWait(cLogger::checkIntervalMs + 20);
    logger.logMessage(QStringLiteral("Door"), ip, 4, QStringLiteral("Ringing"), QStringLiteral("visitor"));
    logger.flush();

    // Said once, however many lines came, and nothing written where it was refused.
    QCOMPARE(problems.count(), 1);
    QCOMPARE(problems.at(0).at(0).toString(), notice);
    QVERIFY(QDir(elsewhere.path()).isEmpty());
    // Matches both rows that plant a file. There the folder is in order and only one device is
    // refused, so another device can still be logged.
    if (planted.endsWith(QLatin1String("file"))) {
        QCOMPARE(readLog(ip), planted0666);
        struct stat info = {};
        QVERIFY(::stat(QFile::encodeName(path).constData(), &info) == 0);
        // The logger leaves the mode of such a file alone, whereas ownFolderIsClosed() shows it
        // tightening a folder of its own.
        QCOMPARE(info.st_mode & 0777, mode_t(0666));
        // Another device's own file is written as always.
        logger.logMessage(QStringLiteral("Gate"), QStringLiteral("127.0.0.3"), 5, QStringLiteral("Idle"), QString());
        logger.flush();
        QCOMPARE(readLog(QStringLiteral("127.0.0.3")).count('\n'), 1);
    } else if (planted == QLatin1String("foreign folder")) {
        QVERIFY(QDir(QStringLiteral("Logs")).isEmpty());
    }
#endif
}

// A Logs folder that belongs to the user but is open to others is no reason to refuse: it is set
// to 0700, the line is written and no problem is reported.
void tst_Logger::ownFolderIsClosed()
{
#ifdef Q_OS_WIN
    QSKIP("no POSIX modes on Windows: the folder keeps the working folder's ACL");
#else
    QVERIFY(QDir().mkdir(QStringLiteral("Logs")));
    // Done with chmod because mkdir() is subject to the umask and might not give 0777.
    QVERIFY(::chmod("Logs", 0777) == 0);
    cLogger logger;
    QSignalSpy problems(&logger, &cLogger::problem);
    logger.logMessage(QStringLiteral("Door"), QStringLiteral("127.0.0.2"), 1, QStringLiteral("Idle"), QString());
    logger.flush();
    struct stat info = {};
    QVERIFY(::stat("Logs", &info) == 0);
    QCOMPARE(info.st_mode & 0777, mode_t(0700));
    QCOMPARE(readLog(QStringLiteral("127.0.0.2")).count('\n'), 1);
    QCOMPARE(problems.count(), 0);
#endif
}

// A burst reaches the files at the next turn of the event loop, each file's lines in their order, and
// what waits at exit is written too.
void tst_Logger::linesOfATurnGoOutTogether()
{
    const QString a = QStringLiteral("127.0.0.2");
    const QString b = QStringLiteral("127.0.0.3");
    constexpr int count = 2000;
    // Collects the numbers of a file in the order of its lines. "SeqNr:" has 6 characters, and the
    // 6 after it cover the blank and up to five digits: for 7 they are three blanks, the digit and
    // two blanks of the next gap. The empty rest after the last line end has no label and is
    // passed over.
    const auto lineSeqNrs = [](const QByteArray &text) {
        QList<int> seqNrs;
        for (const QByteArray &line : text.split('\n')) {
            const qsizetype at = line.indexOf("SeqNr:");
            if (at >= 0)
                seqNrs << line.mid(at + 6, 6).trimmed().toInt();
        }
        return seqNrs;
    };
    // Filled in sending order, so one comparison finds lines that are lost, doubled or out of
    // order.
    QList<int> expectedA;
    QList<int> expectedB;
    {
        cLogger logger;
        for (int i = 0; i < count; ++i) {
            // Two of three messages go to the first file: 0 to b, 1 and 2 to a, 3 to b. The files
            // are thus fed in turns, not one after the other.
            const bool first = i % 3 != 0;
            logger.logMessage(QStringLiteral("Door"), first ? a : b, quint16(i), QStringLiteral("Idle"), QString());
            (first ? expectedA : expectedB) << i;
        }
        // No event loop has run since the first message, so nothing may be on disk yet.
        QCOMPARE(readLog(a), QByteArray());
        // QTRY_COMPARE runs the event loop while it waits. The second file is then compared
        // without waiting, since the same turn has to write both.
        QTRY_COMPARE(lineSeqNrs(readLog(a)), expectedA);
        QCOMPARE(lineSeqNrs(readLog(b)), expectedB);
        // Ten more with no turn of the loop after them; the end of the block destroys the logger,
        // which has to write them.
        for (int i = count; i < count + 10; ++i) {
            logger.logMessage(QStringLiteral("Door"), a, quint16(i), QStringLiteral("Idle"), QString());
            expectedA << i;
        }
    }
    QCOMPARE(lineSeqNrs(readLog(a)), expectedA);
}

// Supplies a QCoreApplication, whose event loop qWait() and QTRY_COMPARE need, but no GUI. The moc
// file is included after it because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(tst_Logger)
#include "tst_logger.moc"
