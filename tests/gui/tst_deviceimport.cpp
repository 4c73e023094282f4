// The device list as CSV: reading a file as RFC 4180, the check of each row, the preview that
// shows refused rows, and that nothing reaches the list or the INI file unless confirmed.
#include "GuiTestSupport.h"

#include "admin/DeviceCsv.h"
#include "admin/cManageDevicesDialog.h"
#include "app/Doorlinx.h"
#include "protocol/SIP_Device.h"
#include "widgets/Dialogs.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using namespace TestSupport;

namespace {

// The helper returns void because QVERIFY and QCOMPARE contain a plain return. A failure here
// leaves only the helper: the test is marked as failed, but its body runs on. An existing file is
// truncated, and the bytes are on disk on return because the QFile closes as it leaves scope.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Column 4 of the preview holds the outcome of a row, either "Added" or the reason it is refused.
// Reading the model rather than the view also covers rows that are scrolled out of sight.
QStringList resultColumn(const QTableView *table)
{
    QStringList results;
    for (int r = 0; r < table->model()->rowCount(); ++r)
        results << table->model()->index(r, 4).data().toString();
    return results;
}

} // namespace

// Checks the path of a device list from CSV bytes through parsing, row checks and preview into the
// list, and back out through the export. Qt Test runs init() and cleanup() around each data row,
// so the folder and the devices start fresh every time. Tests that open a dialog arm answerModal()
// first and then make the call that blocks on it; the handler runs inside that call, and its
// findings are checked once the call returns. Dialogs are locals of the test, so they are gone
// before cleanup() deletes the devices they point to.
class tst_DeviceImport final : public QObject
{
    Q_OBJECT

private slots:
    void init() { work = std::make_unique<WorkDir>(); }
    void cleanup()
    {
        QVERIFY(noModalLeft());
        // qDeleteAll() frees the devices but leaves their pointers in the list. One object serves
        // all the tests, so without the clear() the next one would start with dangling entries.
        qDeleteAll(devices);
        devices.clear();
        work.reset();
    }

    // The "lines" column gives the line of the file on which each record starts, which differs
    // from the record's index as soon as a quoted field spans lines.
    void parseQuoting_data()
    {
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<QList<QStringList>>("records");
        QTest::addColumn<QList<int>>("lines");
        QTest::addRow("plain, CRLF") << QByteArray("a,b\r\nc,d\r\n") << QList<QStringList>{{"a", "b"}, {"c", "d"}}
                                     << QList<int>{1, 2};
        QTest::addRow("LF, no final line end")
            << QByteArray("a,b\nc,d") << QList<QStringList>{{"a", "b"}, {"c", "d"}} << QList<int>{1, 2};
        // The field reads "Gate, ""north""" in the file. The comma inside the quotes does not
        // split it, each doubled quote yields one, and the last quote of the closing three ends
        // the field.
        QTest::addRow("comma and doubled quote") << QByteArray("\"Gate, \"\"north\"\"\",x\r\n")
                                                 << QList<QStringList>{{"Gate, \"north\"", "x"}} << QList<int>{1};
        QTest::addRow("line break inside quotes")
            << QByteArray("\"two\r\nlines\",x\r\ny,z\r\n") << QList<QStringList>{{"two\r\nlines", "x"}, {"y", "z"}}
            << QList<int>{1, 3};
        // Two commas separate three fields, so this line is a record of three empty strings,
        // unlike a blank line, which yields no record.
        QTest::addRow("empty fields") << QByteArray(",,\r\n") << QList<QStringList>{{"", "", ""}} << QList<int>{1};
        // The three leading bytes are the UTF-8 byte-order mark. It must not end up in the first
        // field, or that field would no longer equal its expected text.
        QTest::addRow("byte-order mark, UTF-8")
            << QByteArray("\xEF\xBB\xBFT\xC3\xBCr,1\r\n") << QList<QStringList>{{QStringLiteral("T\u00fcr"), "1"}}
            << QList<int>{1};
    }

    void parseQuoting()
    {
        QFETCH(QByteArray, csv);
        QFETCH(QList<QStringList>, records);
        QFETCH(QList<int>, lines);
        QString error;
        const QList<DeviceCsv::Record> parsed = DeviceCsv::parse(csv, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // The sizes are compared first because a failing QCOMPARE returns, which keeps at(i)
        // within both expected lists.
        QCOMPARE(parsed.size(), records.size());
        for (qsizetype i = 0; i < parsed.size(); ++i) {
            QCOMPARE(parsed.at(i).fields, records.at(i));
            QCOMPARE(parsed.at(i).line, lines.at(i));
        }
    }

    void parseErrors_data()
    {
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<QString>("error");
        QTest::addRow("unclosed quote") << QByteArray("a,b\r\n\"open,c\r\n") << "Line 2: a quoted field is not closed.";
        QTest::addRow("text after quote") << QByteArray("\"a\"b,c\r\n") << "Line 1: text follows a closing quote.";
    }

    void parseErrors()
    {
        QFETCH(QByteArray, csv);
        QFETCH(QString, error);
        QString found;
        QVERIFY(DeviceCsv::parse(csv, &found).isEmpty());
        QCOMPARE(found, error);
    }

    // An empty "problem" means the row must be accepted, and only then is "passcode" compared.
    // Refused rows leave that column empty.
    void rowChecks_data()
    {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<QString>("passcode");
        QTest::addColumn<QString>("problem");
        QTest::addRow("good") << QByteArray("Door,10.0.0.5,8111,1234") << "1234"
                              << "";
        // A passcode shorter than four characters is filled up with F, so 12 becomes 12FF. This is
        // the form a device holds.
        QTest::addRow("short passcode padded") << QByteArray("Door,10.0.0.5,8111,12") << "12FF"
                                               << "";
        // F is allowed only as trailing fill. 12FF passes unchanged, while 1F2 further down is
        // refused because a digit follows the F.
        QTest::addRow("stored form accepted") << QByteArray("Door,10.0.0.5,8111,12FF") << "12FF"
                                              << "";
        // The trailing comma makes a fourth, empty field, which is padded to FFFF. Without that
        // comma the row has three fields and is refused, as the "three fields" row shows.
        QTest::addRow("empty passcode") << QByteArray("Door,10.0.0.5,8111,") << "FFFF"
                                        << "";
        QTest::addRow("star and hash") << QByteArray("Door,10.0.0.5,8111,*#0") << "*#0F"
                                       << "";
        QTest::addRow("three fields") << QByteArray("Door,10.0.0.5,8111") << ""
                                      << "Expected 4 fields (name, address, port, passcode), found 3.";
        QTest::addRow("no name") << QByteArray(",10.0.0.5,8111,1234") << ""
                                 << "A name is required.";
        // One character over the limit. The "longest name" row holds the other side of the
        // boundary, 256 characters, which must pass.
        QTest::addRow("name too long") << QByteArray(QByteArray(257, 'n') + ",10.0.0.5,8111,1234") << ""
                                       << "The name is longer than 256 characters.";
        // A name read from a file is shown in the list as it is: nothing in it may break a line or turn
        // the text around it.
        QTest::addRow("line break in quotes") << QByteArray("\"Multi\nLine Door\",10.0.0.5,8111,1234") << ""
                                              << "The name holds the control character U+000A at position 6. A name "
                                                 "cannot hold line breaks, tabs or other control characters.";
        // Positions count from 1: "Door" takes 1 to 4, so the ESC is at 5.
        QTest::addRow("ESC") << QByteArray("Door\x1b[2J,10.0.0.5,8111,1234") << ""
                             << "The name holds the control character U+001B at position 5. A name cannot hold line "
                                "breaks, tabs or other control characters.";
        // The bytes C2 9B are the UTF-8 form of the single character U+009B. The check therefore
        // has to work on decoded text, and the position counts characters, not bytes.
        QTest::addRow("C1 control") << QByteArray("Door\xc2\x9b,10.0.0.5,8111,1234") << ""
                                    << "The name holds the control character U+009B at position 5. A name cannot "
                                       "hold line breaks, tabs or other control characters.";
        QTest::addRow("right-to-left override") << QByteArray("RTL \xe2\x80\xaegnp.exe,10.0.0.5,8111,1234") << ""
                                                << "The name holds the text direction character U+202E at position "
                                                   "5, which makes it read differently on screen.";
        // The literal is split before the 1 because a hex escape takes every hex digit that
        // follows; joined up, \xab and 1 would be read as one escape that is too large for a char.
        QTest::addRow("embedding") << QByteArray("Door \xe2\x80\xab"
                                                 "1,10.0.0.5,8111,1234")
                                   << ""
                                   << "The name holds the text direction character U+202B at position 6, which "
                                      "makes it read differently on screen.";
        // Two direction characters are in this name, U+2067 at position 6 and U+2069 at position
        // 8. The message names the first. The literal is split for the same reason as in the row
        // above.
        QTest::addRow("isolate") << QByteArray("Door \xe2\x81\xa7"
                                               "1\xe2\x81\xa9,10.0.0.5,8111,1234")
                                 << ""
                                 << "The name holds the text direction character U+2067 at position 6, which "
                                    "makes it read differently on screen.";
        QTest::addRow("longest name") << QByteArray(QByteArray(256, 'n') + ",10.0.0.5,8111,1234") << "1234"
                                      << "";
        // Hebrew letters run right to left by their own nature and are welcome in a name. Only the
        // invisible characters that force a direction are refused.
        QTest::addRow("Hebrew and umlauts")
            << QByteArray("\xd7\xa9\xd7\xa2\xd7\xa8 T\xc3\xbcr,10.0.0.5,8111,1234") << "1234"
            << "";
        // The classic inet_aton() rules read 10.0.5 as 10.0.0.5. Here all four parts must be
        // written out.
        QTest::addRow("three-part address") << QByteArray("Door,10.0.5,8111,1234") << ""
                                            << "The IP address is not a valid IPv4 address.";
        // Some address parsers take a part with a leading zero as octal, so the same text could
        // mean different hosts. It is refused rather than interpreted.
        QTest::addRow("leading zero") << QByteArray("Door,10.0.0.05,8111,1234") << ""
                                      << "The IP address is not a valid IPv4 address.";
        QTest::addRow("empty port") << QByteArray("Door,10.0.0.5,,1234") << ""
                                    << "The port must be an integer value between 1025 and 65534.";
        // The highest port below the range. The limits themselves, 1025 and 65534, are used as
        // good ports in exportReadsBack().
        QTest::addRow("port 1024") << QByteArray("Door,10.0.0.5,1024,1234") << ""
                                   << "The port must be an integer value between 1025 and 65534.";
        QTest::addRow("letter in passcode") << QByteArray("Door,10.0.0.5,8111,12A") << ""
                                            << "The passcode may only contain up to 4 of the numbers 0-9 and the "
                                               "characters '*' and '#'.";
        QTest::addRow("passcode too long") << QByteArray("Door,10.0.0.5,8111,12345") << ""
                                           << "The passcode may only contain up to 4 of the numbers 0-9 and the "
                                              "characters '*' and '#'.";
        QTest::addRow("F inside") << QByteArray("Door,10.0.0.5,8111,1F2") << ""
                                  << "The passcode may only contain up to 4 of the numbers 0-9 and the "
                                     "characters '*' and '#'.";
        // This address belongs to the device that rowChecks() puts in the list before it checks
        // the row.
        QTest::addRow("address listed") << QByteArray("Door,10.0.0.1,8111,1234") << ""
                                        << "A device with this IP address already exists.";
    }

    // Each row is checked as Add Device checks its input, against one listed device at 10.0.0.1.
    void rowChecks()
    {
        QFETCH(QByteArray, row);
        QFETCH(QString, passcode);
        QFETCH(QString, problem);
        devices << new SIP_Device(QStringLiteral("Listed"), QStringLiteral("10.0.0.1"), 8111, QStringLiteral("1234"),
                                  QString(), QString(), QString());
        QString error;
        const QList<DeviceCsv::ImportRow> rows =
            DeviceCsv::check("name,address,port,passcode\r\n" + row, devices, &error);
        QVERIFY(error.isEmpty());
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().line, 2);
        QCOMPARE(rows.first().problem, problem);
        if (problem.isEmpty())
            QCOMPARE(rows.first().passcode, passcode);
    }

    // An address twice in one file: the first row wins and the second names it.
    void repeatedAddressInFile()
    {
        QString error;
        const QList<DeviceCsv::ImportRow> rows =
            DeviceCsv::check("A,10.0.0.7,8111,1\r\n\r\nB,10.0.0.7,8111,2\r\n", devices, &error);
        QCOMPARE(rows.size(), 2);
        QVERIFY(rows.at(0).accepted());
        QCOMPARE(rows.at(1).line, 3);
        QCOMPARE(rows.at(1).problem, QStringLiteral("The same IP address as line 1."));
    }

    // What the export writes, the import reads back unchanged: quoting, guarded texts, passcodes.
    void exportReadsBack()
    {
        devices << new SIP_Device(QStringLiteral("Gate, \"north\""), QStringLiteral("10.0.0.2"), 8111,
                                  QStringLiteral("12FF"), QString(), QString(), QString())
                << new SIP_Device(QStringLiteral("=cmd"), QStringLiteral("10.0.0.3"), 1025, QStringLiteral("FFFF"),
                                  QString(), QString(), QString())
                << new SIP_Device(QStringLiteral("T\u00fcr 'Nord'"), QStringLiteral("10.0.0.4"), 65534,
                                  QStringLiteral("*#90"), QString(), QString(), QString());
        // Names that start with the apostrophe the export puts before a formula.
        for (const QString &name : {QStringLiteral("''x"), QStringLiteral("'=1+2"), QStringLiteral("'plain"),
                                    QStringLiteral("'"), QStringLiteral("'+49 30"), QStringLiteral("'\"q\", 'r'")})
            devices << new SIP_Device(name, QStringLiteral("10.0.1.%1").arg(devices.size()), 8111,
                                      QStringLiteral("FFFF"), QString(), QString(), QString());
        const QByteArray csv = DeviceCsv::write(devices);
        QVERIFY(csv.startsWith("name,address,port,passcode\r\n"));
        // The fill is dropped on export: 12FF is written as 12 and, in the next check, FFFF as an
        // empty field. The import pads both again, so the stored form survives the round trip.
        QVERIFY2(csv.contains("\"Gate, \"\"north\"\"\",10.0.0.2,8111,12\r\n"), csv.constData());
        QVERIFY2(csv.contains("'=cmd,10.0.0.3,1025,\r\n"), csv.constData());
        QString error;
        // The rows are checked against an empty list. Against "devices" each one would be refused,
        // since its address is already listed.
        const QList<DeviceCsv::ImportRow> rows = DeviceCsv::check(csv, {}, &error);
        QCOMPARE(rows.size(), devices.size());
        for (int i = 0; i < devices.size(); ++i) {
            QVERIFY2(rows.at(i).accepted(), qPrintable(rows.at(i).problem));
            // The apostrophe added by the export must be gone again while one that belongs to the
            // name must stay: =cmd comes back without any, and '=1+2 keeps its own.
            QCOMPARE(rows.at(i).name, devices.at(i)->name());
            QCOMPARE(rows.at(i).ip, devices.at(i)->ip());
            QCOMPARE(rows.at(i).port, QString::number(devices.at(i)->port()));
            QCOMPARE(rows.at(i).passcode, devices.at(i)->passcode());
        }
    }

    // The preview lists every row with its result; cancelling it changes nothing, confirming adds
    // the good rows in name order.
    // A name of 5000 characters is cut short in the preview, so the address and the reason stay in view;
    // a refused name is shown with its harmful characters replaced, never reordered.
    void previewLongAndHarmfulNames()
    {
        // Both rows are refused, the first for a name longer than 256 characters and the second
        // for the direction character. The preview has to show them all the same.
        writeFile(QStringLiteral("devices.csv"), "name,address,port,passcode\r\n" + QByteArray(5000, 'n') +
                                                     ",10.0.0.9,8111,9\r\n"
                                                     "RTL \xe2\x80\xaegnp.exe,10.0.0.8,8111,1\r\n");
        cManageDevicesDialog manage(&devices);
        bool inView = false;
        QString name;
        QString reason;
        // The handler stores what it sees in locals, and the test checks them after importFile()
        // returns. A QVERIFY in the handler would return from the handler alone, not from the
        // test.
        auto seen = answerModal([&](QWidget *preview) {
            auto *table = preview->findChild<QTableView *>(QStringLiteral("tv_rows"));
            // The result column must start inside the viewport with at least 40 pixels to spare.
            // The window's right edge is checked too, since a window wider than the screen would
            // meet the first condition and still hide the column.
            const int resultX = table->columnViewportPosition(4);
            inView = resultX > 0 && resultX + 40 < table->viewport()->width() &&
                     preview->frameGeometry().right() <= preview->screen()->availableGeometry().right();
            const QAbstractItemModel *rows = table->model();
            name = rows->index(1, 1).data().toString();
            reason = rows->index(1, 4).data().toString();
            // The display text may be shortened, but the tooltip keeps the name at its full 5000
            // characters.
            QCOMPARE(rows->index(0, 1).data(Qt::ToolTipRole).toString().size(), 5000);
            button(preview, QStringLiteral("Cancel"))->click();
        });
        manage.importFile(QStringLiteral("devices.csv"));
        QVERIFY(seen->seen);
        QVERIFY(inView);
        // U+202E is replaced by U+FFFD and the letters after it keep their stored order. The
        // reason still names the original character, so the user can find it in the file.
        QCOMPARE(name, QStringLiteral("RTL \ufffdgnp.exe"));
        QVERIFY2(reason.contains(QLatin1String("U+202E")), qPrintable(reason));
    }

    void previewCancelAndConfirm()
    {
        devices << new SIP_Device(QStringLiteral("Listed"), QStringLiteral("10.0.0.1"), 8111, QStringLiteral("1234"),
                                  QString(), QString(), QString());
        // Zeta and Alpha are good and deliberately out of name order. Bad repeats the listed
        // address and Worse has a port below 1025, so the counts must be two added and two
        // refused.
        writeFile(QStringLiteral("devices.csv"), "name,address,port,passcode\r\n"
                                                 "Zeta,10.0.0.9,8111,9\r\n"
                                                 "Bad,10.0.0.1,8111,1\r\n"
                                                 "Alpha,10.0.0.8,8112,12\r\n"
                                                 "Worse,10.0.0.10,80,1\r\n");
        cManageDevicesDialog manage(&devices);
        QStringList shown;
        QString summary;
        bool importEnabled = false;
        // The widgets are looked up and read while the preview is open. Texts and states are
        // copied out because the checks run after it has closed.
        const auto inspect = [&](QWidget *preview) {
            auto *table = preview->findChild<QTableView *>(QStringLiteral("tv_rows"));
            shown = table ? resultColumn(table) : QStringList();
            summary = preview->findChild<QLabel *>(QStringLiteral("lbl_summary"))->text();
            importEnabled = button(preview, QStringLiteral("&Import"))->isEnabled();
        };
        auto cancelled = answerModal([&](QWidget *preview) {
            inspect(preview);
            button(preview, QStringLiteral("Cancel"))->click();
        });
        manage.importFile(QStringLiteral("devices.csv"));
        QCOMPARE(cancelled->title, QStringLiteral("Import Devices"));
        // The results follow the order of the file, not of the names. The extra parentheses keep
        // the commas in the braces from being taken as separate macro arguments.
        QCOMPARE(shown, (QStringList{"Added", "A device with this IP address already exists.", "Added",
                                     "The port must be an integer value between 1025 and 65534."}));
        QCOMPARE(summary, QStringLiteral("2 device(s) will be added. 2 row(s) refused."));
        // Refused rows do not block the good ones: Import stays enabled as long as the file mixes
        // both, as here.
        QVERIFY(importEnabled);
        QCOMPARE(devices.size(), 1);

        // The same file is imported again through the same dialog, so this also shows that a
        // cancelled import leaves nothing behind that would refuse the rows as already listed.
        auto confirmed = answerModal([](QWidget *preview) { button(preview, QStringLiteral("&Import"))->click(); });
        manage.importFile(QStringLiteral("devices.csv"));
        QVERIFY(confirmed->seen);
        QStringList names;
        for (const SIP_Device *d : std::as_const(devices))
            names << d->name() + QLatin1Char(' ') + d->passcode();
        // The new devices are sorted in around the listed one, and their passcodes arrive padded:
        // 12 as 12FF and 9 as 9FFF.
        QCOMPARE(names, (QStringList{"Alpha 12FF", "Listed 1234", "Zeta 9FFF"}));
        // The open dialog's own selection must follow the import too: one listed device plus two
        // added make three entries.
        QCOMPARE(manage.findChild<QComboBox *>(QStringLiteral("cb_device"))->count(), 3);
    }

    // A file of more rows than one import takes is refused whole, with how many it holds; blank
    // lines and the header row do not count.
    void rowCap_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("refused");
        // The casts are needed because a data row accepts only the exact type of its column. The
        // cap comes from DeviceCsv::maxRows, but the message expected in rowCap() spells out
        // 10000, so a new cap means changing that text as well.
        QTest::addRow("at the cap") << int(DeviceCsv::maxRows) << false;
        QTest::addRow("one over") << int(DeviceCsv::maxRows) + 1 << true;
        QTest::addRow("far over") << 3 * int(DeviceCsv::maxRows) << true;
    }

    // Blank lines are no rows: a file of nothing else, just under the size cap, is read without
    // holding a record per line.
    void blankLinesOnly()
    {
        writeFile(QStringLiteral("blank.csv"), QByteArray(qsizetype(4) * 1024 * 1024, '\n'));
        QString error;
        QFile file(QStringLiteral("blank.csv"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // An empty result alone proves little, because parse() also returns an empty list on an
        // error. Only together with the empty error text does it mean that the file was read and
        // held no records.
        QVERIFY(DeviceCsv::parse(file.readAll(), &error).isEmpty());
        QVERIFY(error.isEmpty());
    }

    void rowCap()
    {
        QFETCH(int, rows);
        QFETCH(bool, refused);
        // A blank line follows the header and another ends the file. In the "at the cap" row,
        // counting the header or either blank line would push the file over the limit and fail the
        // test.
        QByteArray csv = "name,address,port,passcode\r\n\r\n";
        for (int i = 0; i < rows; ++i)
            csv += QStringLiteral("Door %1,10.1.%2.%3,8111,1\r\n").arg(i).arg(i / 250).arg(i % 250 + 1).toLatin1();
        csv += "\r\n";
        writeFile(QStringLiteral("many.csv"), csv);
        cManageDevicesDialog manage(&devices);
        auto seen = answerModal();
        manage.importFile(QStringLiteral("many.csv"));
        QVERIFY(seen->seen);
        if (refused) {
            QCOMPARE(seen->title, QStringLiteral("Import error"));
            QCOMPARE(seen->text, QStringLiteral("The file holds more than 10000 rows: at most 10000 devices can be "
                                                "imported at a time."));
        } else {
            QCOMPARE(seen->title, QStringLiteral("Import Devices"));
        }
        // This holds in both cases: a refused file adds nothing, and a file at the cap only gets
        // as far as a preview that is not confirmed.
        QVERIFY(devices.isEmpty());
    }

    // Adding many devices at once gives the very order of adding them one by one, also to a list
    // that is not in name order (a hand-edited file) and with names equal but for their case.
    void insertAllMatchesOneByOne_data()
    {
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QStringList>("added");
        // The added names are unsorted and include d, which is already listed, so the place of a
        // new device among equal names is compared as well.
        QTest::addRow("sorted list") << QStringList{"b", "d", "f"} << QStringList{"e", "a", "g", "c", "d"};
        QTest::addRow("unsorted list") << QStringList{"m", "c", "x", "a", "n"} << QStringList{"b", "z", "d", "m", "a"};
        QTest::addRow("case") << QStringList{"Gate", "gate", "HALL"} << QStringList{"GATE", "hall", "Gate", "aa", "Zz"};
        QTest::addRow("empty list") << QStringList{} << QStringList{"c", "a", "b", "a"};
        QTest::addRow("nothing added") << QStringList{"b", "a"} << QStringList{};
    }

    void insertAllMatchesOneByOne()
    {
        QFETCH(QStringList, listed);
        QFETCH(QStringList, added);
        QList<SIP_Device *> newOnes;
        for (const QString &name : listed)
            devices << new SIP_Device(name, QString(), 8111, QString(), QString(), QString(), QString());
        for (const QString &name : added)
            newOnes << new SIP_Device(name, QString(), 8111, QString(), QString(), QString(), QString());
        // This copies the pointers, not the devices, and has to happen before insertAllByName()
        // changes the list. Both lists then refer to the same objects.
        QList<SIP_Device *> oneByOne = devices;
        for (SIP_Device *device : std::as_const(newOnes))
            Dialogs::insertByName(&oneByOne, device);
        Dialogs::insertAllByName(&devices, newOnes);
        // The lists are compared by pointer, so two devices with equal names in swapped places
        // count as a difference. The new devices are now in "devices" as well, which is how
        // cleanup() comes to free them.
        QCOMPARE(devices, oneByOne);
    }

    void unreadableFile()
    {
        cManageDevicesDialog manage(&devices);
        writeFile(QStringLiteral("broken.csv"), "\"never closed,10.0.0.2,8111,1\r\n");
        auto box = answerModal();
        manage.importFile(QStringLiteral("broken.csv"));
        QCOMPARE(box->title, QStringLiteral("Import error"));
        // The second import opens a box of its own, so a new answer is armed before it. The first
        // file fails in parsing, this one because it does not exist, and both end in the same kind
        // of message.
        box = answerModal();
        manage.importFile(QStringLiteral("missing.csv"));
        QCOMPARE(box->title, QStringLiteral("Import error"));
        QVERIFY(devices.isEmpty());
    }

    // Through the main window: imported passcodes reach the INI file scrambled, and the exported
    // file is readable by its owner only.
    void storedScrambledAndExportedPrivately()
    {
        work->writeIni("[Client]\nip=127.0.0.1\nport=" + QByteArray::number(freePort()) + "\n");
        writeFile(QStringLiteral("in.csv"), "Door,127.0.0.5,8111,2580\r\n");
        Doorlinx window;
        QSignalSpy announced(&window, &Doorlinx::deviceListUpdated);
        // Two modal dialogs are nested here. manageDevices() blocks on the outer one, whose
        // handler arms an answer for the preview before it starts the import that will block on
        // it.
        auto manage = answerModal([](QWidget *modal) {
            auto preview = answerModal([](QWidget *p) { button(p, QStringLiteral("&Import"))->click(); });
            // The handler only has a QWidget pointer, so the method is called by name. The direct
            // connection runs it at once, which means the import is complete before the export
            // starts.
            QMetaObject::invokeMethod(modal, "importFile", Qt::DirectConnection,
                                      Q_ARG(QString, QStringLiteral("in.csv")));
            QMetaObject::invokeMethod(modal, "exportFile", Qt::DirectConnection,
                                      Q_ARG(QString, QStringLiteral("out.csv")));
            // Closing the dialog is what lets the manageDevices() call below return.
            button(modal, QStringLiteral("Close"))->click();
        });
        QMetaObject::invokeMethod(&window, "manageDevices");
        QVERIFY(manage->seen);
        QCOMPARE(announced.count(), 1);
        QCOMPARE(announced.first().first().value<QList<SIP_Device *>>().value(0)->passcode(), QStringLiteral("2580"));
        QSettings ini(QStringLiteral("Doorlinx.ini"), QSettings::IniFormat);
        const QString stored = ini.value(QStringLiteral("DeviceList/device/1/authentication")).toString();
        // An absent key would read as an empty string, which also differs from 2580. This check
        // comes first so that the next one cannot pass on a value that was never stored.
        QVERIFY(!stored.isEmpty());
        QVERIFY2(stored != QLatin1String("2580"), qPrintable(stored));
        QFile out(QStringLiteral("out.csv"));
        QVERIFY(out.open(QIODevice::ReadOnly));
        QCOMPARE(out.readAll(), QByteArray("name,address,port,passcode\r\nDoor,127.0.0.5,8111,2580\r\n"));
#ifdef Q_OS_UNIX
        QCOMPARE(out.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
#endif
    }

#ifdef Q_OS_UNIX
    // Whatever is found under the export's name, the file a link leads to is never written and the
    // name ends up holding a new file of the user's own, readable by its owner only.
    void exportNeverThroughALink_data()
    {
        // The word in this column tells the test what to set up at the export's name, at the
        // target "victim", or at both.
        QTest::addColumn<QString>("planted");
        QTest::addRow("link to another file") << "link";
        QTest::addRow("dangling link") << "dangling";
        QTest::addRow("link to a fifo") << "link to fifo";
        QTest::addRow("fifo") << "fifo";
        QTest::addRow("own file") << "file";
    }

    void exportNeverThroughALink()
    {
        QFETCH(QString, planted);
        devices << new SIP_Device(QStringLiteral("Door"), QStringLiteral("10.0.0.2"), 8111, QStringLiteral("2580"),
                                  QString(), QString(), QString());
        const QString target = QDir::current().filePath(QStringLiteral("victim"));
        const QString name = QDir::current().filePath(QStringLiteral("devices.csv"));
        if (planted == QLatin1String("link")) {
            writeFile(target, "theirs\n");
            // The target is made readable for everyone, so that a change of permissions through
            // the link would show later even if its content were left alone.
            QVERIFY(QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                      QFileDevice::ReadGroup | QFileDevice::ReadOther));
        }
        if (planted == QLatin1String("link to fifo") || planted == QLatin1String("fifo"))
            QCOMPARE(::mkfifo(QFile::encodeName(planted == QLatin1String("fifo") ? name : target).constData(), 0644),
                     0);
        // The prefix covers both "link" and "link to fifo", whose target exists by now. For
        // "dangling" the same link is made but no target was created.
        if (planted.startsWith(QLatin1String("link")) || planted == QLatin1String("dangling"))
            QVERIFY(QFile::link(target, name));
        if (planted == QLatin1String("file"))
            writeFile(name, "old\n");

        cManageDevicesDialog manage(&devices);
        // Opening a fifo for writing waits until someone reads from it. An export that opened the
        // planted fifo, directly or through the link, could hang here instead of returning.
        QVERIFY(manage.exportFile(name));
        if (planted == QLatin1String("link")) {
            QFile theirs(target);
            QVERIFY(theirs.open(QIODevice::ReadOnly));
            QCOMPARE(theirs.readAll(), QByteArray("theirs\n"));
            QVERIFY(QFileInfo(target).permissions() & QFileDevice::ReadOther);
        }
        // Writing through a dangling link would create its target, so the target must still be
        // absent.
        if (planted == QLatin1String("dangling"))
            QVERIFY(!QFileInfo::exists(target));
        if (planted == QLatin1String("link to fifo")) {
            // lstat() reports on the name itself without following a link, so this shows that the
            // fifo is still a fifo and was not replaced by a regular file.
            struct stat info = {};
            QVERIFY(::lstat(QFile::encodeName(target).constData(), &info) == 0 && S_ISFIFO(info.st_mode));
        }
        QFileInfo written(name);
        // isFile() follows links and would accept a link to a regular file, so the link has to be
        // ruled out separately.
        QVERIFY(!written.isSymLink());
        QVERIFY(written.isFile());
        struct stat mode = {};
        QVERIFY(::lstat(QFile::encodeName(name).constData(), &mode) == 0);
        // The mask strips the file type and keeps all permission bits, so the mode must be exactly
        // 0600: read and write for the owner and nothing else. The cast gives both sides of
        // QCOMPARE the same type.
        QCOMPARE(mode.st_mode & 07777, mode_t(0600));
        QFile file(name);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // For the count below, the export is one entry, and "victim" is a second one where the
        // link had an existing target. QDir::System is needed for the fifo to be listed.
        QCOMPARE(file.readAll(), QByteArray("name,address,port,passcode\r\nDoor,10.0.0.2,8111,2580\r\n"));
        // Nothing of the work is left beside it.
        QCOMPARE(QDir::current().entryList(QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot).size(),
                 planted == QLatin1String("file") || planted == QLatin1String("fifo") ||
                         planted == QLatin1String("dangling")
                     ? 1
                     : 2);
    }

    // Only a regular file is read, and never more of it than the cap and one byte: a fifo, a device or
    // a link to one is refused at once, as is a file over the cap; a link to a CSV file is read.
    void importReadsRegularFilesOnly_data()
    {
        // An empty "text" means that the file must be read and reach the preview; otherwise it is
        // the exact message of the error box.
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("text");
        QTest::addRow("fifo") << "fifo"
                              << "Only a regular file can be imported.";
        QTest::addRow("/dev/zero") << "/dev/zero"
                                   << "Only a regular file can be imported.";
        QTest::addRow("link to /dev/zero") << "link to /dev/zero"
                                           << "Only a regular file can be imported.";
        QTest::addRow("folder") << "folder"
                                << "Only a regular file can be imported.";
        QTest::addRow("over the cap") << "large"
                                      << "The file is larger than 4 MB, too large for a device list.";
        QTest::addRow("link to a CSV file") << "link"
                                            << "";
    }

    void importReadsRegularFilesOnly()
    {
        QFETCH(QString, source);
        QFETCH(QString, text);
        QString path = QDir::current().filePath(QStringLiteral("in.csv"));
        if (source == QLatin1String("fifo")) {
            // Nothing ever writes to this fifo, so an import that simply opened it for reading
            // would wait without end.
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (source == QLatin1String("/dev/zero")) {
            path = source;
        } else if (source == QLatin1String("link to /dev/zero")) {
            // /dev/zero never reaches an end of file, so reading it whole would not finish.
            // Through the link, the type of the target has to decide, not that of the link.
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
        } else if (source == QLatin1String("folder")) {
            QVERIFY(QDir().mkdir(path));
        } else if (source == QLatin1String("large")) {
            // Rows a device list could hold, one byte over the cap.
            QByteArray rows = "name,address,port,passcode\r\n";
            // The header takes 28 bytes, and the newlines fill the rest up to 4194305, one more
            // than 4 MB. Blank lines are valid input, so only the size can be the reason for the
            // refusal.
            rows += QByteArray(4 * 1024 * 1024 + 1 - rows.size(), '\n');
            writeFile(path, rows);
        } else {
            writeFile(QStringLiteral("real.csv"), "Door,10.0.0.5,8111,1234\r\n");
            // The link's target is a relative name, which is resolved from the folder that holds
            // the link. Both files are in the current folder, so it leads to real.csv.
            QVERIFY(QFile::link(QStringLiteral("real.csv"), path));
        }
        cManageDevicesDialog manage(&devices);
        auto seen = answerModal({}, 5000);
        manage.importFile(path);
        QVERIFY(seen->seen);
        if (text.isEmpty()) {
            QCOMPARE(seen->title, QStringLiteral("Import Devices"));
        } else {
            QCOMPARE(seen->title, QStringLiteral("Import error"));
            QCOMPARE(seen->text, text);
        }
        // Even the readable file adds nothing, because its preview is not confirmed.
        QVERIFY(devices.isEmpty());
    }
#endif

private:
    // Created in init() and released in cleanup(), so files from one data row cannot be found by
    // the next.
    std::unique_ptr<WorkDir> work;
    // The test owns these devices. The dialogs get a pointer to this list, so imported devices
    // land here too and are freed in cleanup().
    QList<SIP_Device *> devices;
};

// The class with Q_OBJECT is defined in this source file rather than in a header, so the moc
// output has to be included after it; otherwise its meta-object code would be undefined at link
// time.
QTEST_MAIN(tst_DeviceImport)
#include "tst_deviceimport.moc"
