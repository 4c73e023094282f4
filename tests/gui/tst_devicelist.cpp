// The device list in Doorlinx.ini: loading, storing, the duplicate rule and the passcode scrambling.
#include "GuiTestSupport.h"

#include "app/Doorlinx.h"
#include "base/Ini.h"
#include "base/PasscodeScrambler.h"
#include "monitor/cStatusWindow.h"
#include "protocol/SIP_Device.h"
#include "widgets/Dialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

using TestSupport::WorkDir;

namespace {

// The list as the main window announces it.
QList<SIP_Device *> announced(Doorlinx &w)
{
    // The spy is connected before the slot runs, and invokeMethod by name reaches the slot
    // whatever its C++ access. Caller and window share a thread, so the call is direct and the
    // signal is recorded by the time it returns. The isEmpty() guard below keeps first() off an
    // empty record. The pointers lead to the window's live devices: learnedVersionSurvivesExit()
    // feeds one a datagram and finds the result stored.
    QSignalSpy spy(&w, &Doorlinx::deviceListUpdated);
    QMetaObject::invokeMethod(&w, "updateDeviceList");
    return spy.isEmpty() ? QList<SIP_Device *>() : spy.first().first().value<QList<SIP_Device *>>();
}

// Reads one field of every stored entry straight from the file's array, past the loader under
// test. Its length is the size key's value, so an entry lacking the field still yields an empty
// string, and a file with no array yields an empty list.
QStringList stored(const QString &field)
{
    QSettings ini(QStringLiteral("Doorlinx.ini"), QSettings::IniFormat);
    QStringList values;
    const int n = ini.beginReadArray(QStringLiteral("DeviceList/device"));
    for (int i = 0; i < n; ++i) {
        ini.setArrayIndex(i);
        values << ini.value(field).toString();
    }
    ini.endArray();
    return values;
}

// Loopback and a port of its own, so no bind failure mixes into the status bar.
QByteArray ownEndpoint()
{
    // Ends in a newline so that a [DeviceList] group can be appended directly. Tests that compare
    // the whole status bar message with an empty string depend on this section.
    return "[Client]\nip=127.0.0.1\nport=" + QByteArray::number(TestSupport::freePort()) + "\n";
}

// Owner, group and other bits; the "user" bits Qt adds depend on who runs the test.
QFileDevice::Permissions mode(const QString &path)
{
    // Each hex digit holds one class: owner, user, group, other. The mask clears the second digit,
    // so 0x6644 becomes 0x6044.
    return QFile::permissions(path) & QFileDevice::Permissions(0x7077);
}

} // namespace

// Qt Test runs each private slot as a test, once per row when a slot of the same name ending in
// _data supplies rows. Tests that touch the file create a WorkDir first, because Doorlinx.ini is a
// relative name. Where a test checks what is stored at exit, the window sits in a block of its own
// so that its destructor has run before the file is read.
class tst_DeviceList : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this after every test function and every data row, failed ones included, so a
    // dialog left open is charged to the test that opened it.
    void cleanup() { QVERIFY(TestSupport::noModalLeft()); }

    // The selectors get their devices in one insertion: the same items as one addItem() each, after
    // what the box held, and one change of the current item when the box was empty.
    void devicesAddedAtOnce()
    {
        // The empty name and the name with a comma are the cases where a batch insertion could
        // drop, split or reorder items compared with addItem().
        SIP_Device front(QStringLiteral("Front"), QStringLiteral("10.0.0.1"), 5060, {}, {}, {}, {});
        SIP_Device blank(QString(), QStringLiteral("10.0.0.2"), 5060, {}, {}, {}, {});
        SIP_Device back(QStringLiteral("Back, left"), QStringLiteral("192.168.1.9"), 7000, {}, {}, {}, {});
        const QList<SIP_Device *> devices{&front, &blank, &back};
        for (const bool headed : {false, true}) {
            QComboBox one;
            QComboBox each;
            if (headed) {
                one.addItem(QStringLiteral("Show all devices"));
                each.addItem(QStringLiteral("Show all devices"));
            }
            // Attached after the heading is added, so it counts only what addDevices() causes.
            QSignalSpy changed(&one, &QComboBox::currentIndexChanged);
            Dialogs::addDevices(&one, devices);
            // An empty list must add no item and emit no change; the count and signal checks below
            // cover this call too.
            Dialogs::addDevices(&one, {});
            for (const SIP_Device *device : devices)
                each.addItem(device->name(), device->ip());
            QCOMPARE(one.count(), each.count());
            for (int i = 0; i < each.count(); ++i) {
                QCOMPARE(one.itemText(i), each.itemText(i));
                QCOMPARE(one.itemData(i), each.itemData(i));
            }
            QCOMPARE(one.currentIndex(), 0);
            // In an empty box the current index goes from -1 to 0, which is one change however
            // many devices arrive. With the heading present index 0 is already current and stays
            // so.
            QCOMPARE(changed.size(), headed ? 0 : 1);
            // The address is the item's data, which is how a device is found again. The heading
            // shifts the third device from row 2 to row 3.
            QCOMPARE(one.findData(QStringLiteral("192.168.1.9")), headed ? 3 : 2);
        }
    }

    // Starts with no Doorlinx.ini at all: the window must come up without devices and leave an
    // empty list behind.
    void emptyFile()
    {
        WorkDir dir;
        {
            Doorlinx w;
            QCOMPARE(w.findChild<QComboBox *>("cb_device")->count(), 0);
            QVERIFY(announced(w).isEmpty());
        }
        QSettings ini(QStringLiteral("Doorlinx.ini"), QSettings::IniFormat);
        // toInt() gives 0 for an absent key as well, so the size check below proves nothing alone;
        // the group's presence shows that a list was written.
        QVERIFY(ini.childGroups().contains(QStringLiteral("DeviceList")));
        QCOMPARE(ini.value(QStringLiteral("DeviceList/device/size")).toInt(), 0);
    }

    void loadAndStore()
    {
        WorkDir dir;
        dir.writeIni(TestSupport::deviceListIni({{"Front", "192.168.1.10", "5060", "1234"},
                                                 {"Copy", "192.168.1.10", "5061", "9999"},
                                                 {"Zeros", "192.168.1.010", "", "12*#"},
                                                 {"Back", "10.0.0.1", "7000", "FFFF"}}));
        {
            Doorlinx w;
            auto *combo = w.findChild<QComboBox *>("cb_device");
            QCOMPARE(combo->count(), 3);
            QCOMPARE(combo->itemText(0), QStringLiteral("Front"));
            QCOMPARE(combo->itemData(1).toString(), QStringLiteral("192.168.1.010"));
            QCOMPARE(combo->currentIndex(), 0);
            const QList<SIP_Device *> devices = announced(w);
            QCOMPARE(devices.size(), 3);
            QCOMPARE(devices[0]->port(), quint16(5060));
            QCOMPARE(devices[0]->passcode(), QStringLiteral("1234"));
            QCOMPARE(devices[1]->port(), quint16(0));
            QCOMPARE(devices[1]->passcode(), QStringLiteral("12*#"));
            QCOMPARE(devices[2]->passcode(), QStringLiteral("FFFF"));
        }
        // Read after the window is gone. The duplicate has left the file too, the order is kept,
        // and the empty port is now written as 0, while the address keeps its leading zero.
        QCOMPARE(stored("name"), (QStringList{"Front", "Zeros", "Back"}));
        QCOMPARE(stored("ip"), (QStringList{"192.168.1.10", "192.168.1.010", "10.0.0.1"}));
        QCOMPARE(stored("port"), (QStringList{"5060", "0", "7000"}));
        QCOMPARE(stored("software"), (QStringList{"", "", ""}));
    }

    void passcodesSurviveCycles_data()
    {
        QTest::addColumn<QString>("passcode");
        QTest::addColumn<QString>("ip");
        // Digits, the letter F, * and # are each tried with a small last octet and with one above
        // 94, where the shift of the scrambling has wrapped: 250 mod 94 is 62.
        for (const char *code : {"0000", "1234", "9999", "FFFF", "12FF", "*#*#", "#90*"}) {
            QTest::addRow("%s at .5", code) << QString::fromLatin1(code) << QStringLiteral("192.168.1.5");
            QTest::addRow("%s at .250", code) << QString::fromLatin1(code) << QStringLiteral("10.1.1.250");
        }
        // Neither address has a fourth part to take the octet from, yet the passcode must still be
        // changed in the file and come back whole.
        QTest::newRow("three-part address") << QStringLiteral("4711") << QStringLiteral("10.0.7");
        QTest::newRow("no address") << QStringLiteral("4711") << QString();
    }

    // Loads and stores the same entry three times over. Scrambling an already scrambled passcode,
    // or unscrambling with another shift than the one used to store it, would show as drift in the
    // loaded or the stored value.
    void passcodesSurviveCycles()
    {
        QFETCH(QString, passcode);
        QFETCH(QString, ip);
        WorkDir dir;
        dir.writeIni(TestSupport::deviceListIni({{"D", ip, "5000", passcode}}));
        // value(0) gives an empty string when nothing was stored, where an index would run past
        // the end of the list.
        const QString scrambled = stored("authentication").value(0);
        QVERIFY(scrambled != passcode || passcode.isEmpty());
        for (int cycle = 0; cycle < 3; ++cycle) {
            Doorlinx w;
            const QList<SIP_Device *> devices = announced(w);
            QCOMPARE(devices.size(), 1);
            QCOMPARE(devices[0]->passcode(), passcode);
        }
        // The same input must give the same scrambled text each time, with no random part;
        // otherwise the start-up comparison of list and file would always see a difference.
        QCOMPARE(stored("authentication"), QStringList{scrambled});
    }

    void scramblingTable_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("scrambled");
        // Worked by hand: s = (k + o) mod 94, r = (t - 32 + s) mod 94, shown as r + 32.
        QTest::newRow("key AAAA octet 0") << "0000"
                                          << "1.2.3.0"
                                          << "AAAA"
                                          << "qqqq";
        QTest::newRow("key AAAA octet 1") << "0000"
                                          << "1.2.3.1"
                                          << "AAAA"
                                          << "rrrr";
        // The brace has code 125, so 93 + 65 = 158, which mod 94 leaves 64; 64 + 32 = 96 is the
        // backquote.
        QTest::newRow("wraps") << "}}}}"
                               << "1.2.3.0"
                               << "AAAA"
                               << "````";
        // 65 + 94 = 159, and 159 mod 94 is 65 again, so octets that differ by 94 scramble alike.
        QTest::newRow("octet 94 same as 0") << "0000"
                                            << "1.2.3.94"
                                            << "AAAA"
                                            << "qqqq";
        // The code of ^ is 94, so s is 0 and the text is its own scrambled form. The text is
        // longer than the four-character key, and the characters beyond it must not be cut off.
        QTest::newRow("key of shift 0, tail kept") << "1234XYZ"
                                                   << "1.2.3.0"
                                                   << "^^^^"
                                                   << "1234XYZ";
    }

    void scramblingTable()
    {
        QFETCH(QString, text);
        QFETCH(QString, ip);
        QFETCH(QString, key);
        QFETCH(QString, scrambled);
        // The last argument picks the direction: false scrambles, true reverses it. Checking both
        // against the table catches a pair of errors that would cancel out in a round trip alone.
        QCOMPARE(scramblePasscode(text, ip, key, false), scrambled);
        QCOMPARE(scramblePasscode(scrambled, ip, key, true), text);
    }

    // The passcode is tied to the last octet of its address, so changing the address by hand in
    // the file changes what the passcode loads as.
    void editedOctetChangesPasscode()
    {
        WorkDir dir;
        dir.writeIni(TestSupport::deviceListIni({{"A", "10.0.0.5", "5000", "1234"}}));
        QByteArray text = dir.readIni();
        // Only the address is replaced; the scrambled passcode still belongs to octet 5. Read with
        // octet 6, the shift is one too large and each character comes out one lower.
        dir.writeIni(text.replace("10.0.0.5", "10.0.0.6"));
        {
            Doorlinx w;
            QVERIFY(announced(w).at(0)->passcode() != QStringLiteral("1234"));
        }
        // 99 mod 94 is 5, the octet the passcode was scrambled with, so this edit leaves the shift
        // and the loaded passcode as they were.
        dir.writeIni(TestSupport::deviceListIni({{"A", "10.0.0.5", "5000", "1234"}}).replace("10.0.0.5", "10.0.0.99"));
        Doorlinx w;
        QCOMPARE(announced(w).at(0)->passcode(), QStringLiteral("1234"));
    }

    // QSettings tells upper from lower case in INI keys on Unix, so a file spelled differently by
    // hand would seem empty to a plain lookup. The loader and the Ini helpers must find such keys
    // all the same.
    void keysWithoutRegardToCase()
    {
        WorkDir dir;
        dir.writeIni("[devicelist]\nDevice\\1\\NAME=Shouty\nDevice\\1\\IP=10.0.0.9\nDevice\\1\\Port=6000\n"
                     "Device\\size=1\n[Pass]\nusersalt=abc\n");
        {
            Doorlinx w;
            const QList<SIP_Device *> devices = announced(w);
            QCOMPARE(devices.size(), 1);
            QCOMPARE(devices[0]->name(), QStringLiteral("Shouty"));
            QCOMPARE(devices[0]->port(), quint16(6000));
        }
        const QByteArray text = dir.readIni();
        // The list must be written under the program's own spelling and the old group removed.
        // With both left in the file there would be two lists, and which one is read would depend
        // on the lookup.
        QVERIFY2(!text.contains("[devicelist]"), text.constData());
        QCOMPARE(stored("name"), QStringList{"Shouty"});

        QSettings ini(QStringLiteral("Doorlinx.ini"), QSettings::IniFormat);
        QCOMPARE(Ini::value(ini, QStringLiteral("Pass/userSalt")).toString(), QStringLiteral("abc"));
        // Writing through another spelling must replace the existing key, not add a second beside
        // it. The reread below therefore expects userSalt as the only key in the group, and finds
        // it under the lower-case name as well.
        Ini::setValue(ini, QStringLiteral("Pass/userSalt"), QStringLiteral("xyz"));
        ini.sync();
        QSettings reread(QStringLiteral("Doorlinx.ini"), QSettings::IniFormat);
        reread.beginGroup(QStringLiteral("Pass"));
        QCOMPARE(reread.childKeys(), QStringList{"userSalt"});
        QCOMPARE(Ini::value(reread, QStringLiteral("usersalt")).toString(), QStringLiteral("xyz"));
    }

    void ownerOnlyAfterWrites()
    {
        WorkDir dir;
        dir.writeIni(TestSupport::deviceListIni({{"A", "10.0.0.5", "5000", "1234"}}));
        // Owner may read and write, group and others may read. The window has to take the last two
        // away.
        QFile::setPermissions(QStringLiteral("Doorlinx.ini"), QFileDevice::Permissions(0x6644));
        // Looks at the file afresh on each call, since a save may replace the file and with it the
        // permissions. Owner read and write must remain, or the next start could not use the file.
        const auto ownerOnly = [] {
            const auto p = QFile::permissions(QStringLiteral("Doorlinx.ini"));
            return !(p & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther |
                          QFileDevice::WriteOther)) &&
                   (p & QFileDevice::ReadOwner) && (p & QFileDevice::WriteOwner);
        };
        {
            Doorlinx w;
            // Checked while the window is open as well as after it closes: the file holds
            // passcodes, so it must not stay readable by others during a run.
            QVERIFY(ownerOnly());
        }
        QVERIFY(ownerOnly());
        QVERIFY(!stored("authentication").isEmpty());
    }

    // Each row gives a damaged or odd file and the number of devices that must still load. The
    // entries present decide, not the size key, and a bad port does not cost the device its entry.
    void handEditedFileLoads_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("devices");
        // A size that is no number counts as missing: the entry present is loaded.
        QTest::newRow("wrong kinds") << QByteArray("[DeviceList]\ndevice\\1\\name=@Variant(\\0\\0\\0\\x7f)\n"
                                                   "device\\1\\ip=10.0.0.1\ndevice\\1\\port=many\n"
                                                   "device\\size=abc\n")
                                     << 1;
        QTest::newRow("wrong port kind") << QByteArray("[DeviceList]\ndevice\\1\\ip=10.0.0.1\ndevice\\1\\port=many\n"
                                                       "device\\size=1\n")
                                         << 1;
        // A loop up to the stated size would go on for two thousand million rounds; the loader has
        // to work from the entries that exist.
        QTest::newRow("enormous size") << QByteArray("[DeviceList]\ndevice\\1\\ip=10.0.0.1\ndevice\\size=2147483647\n")
                                       << 1;
        QTest::newRow("negative size") << QByteArray("[DeviceList]\ndevice\\1\\ip=10.0.0.1\ndevice\\size=-5\n") << 1;
        // A and B both lack an address, and an empty address counts under the duplicate rule like
        // any other, so only one of them stays beside 10.0.0.3.
        QTest::newRow("no address") << QByteArray("[DeviceList]\ndevice\\1\\name=A\ndevice\\2\\name=B\n"
                                                  "device\\3\\ip=10.0.0.3\ndevice\\size=3\n")
                                    << 2;
        // Entries 2 and 9 load although 1 and 3 to 8 are absent: a gap does not end the list.
        QTest::newRow("holes") << QByteArray("[DeviceList]\ndevice\\2\\ip=10.0.0.2\ndevice\\9\\ip=10.0.0.9\n"
                                             "device\\size=9\n")
                               << 2;
        QTest::newRow("garbage") << QByteArray("\x01\x02[[[\n=\n\\\\\\\n[DeviceList\ndevice\\size=\n") << 0;
    }

    void handEditedFileLoads()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, devices);
        WorkDir dir;
        dir.writeIni(text);
        Doorlinx w;
        // The announced list and the selector are checked separately, as both must hold the same
        // number of devices.
        QCOMPARE(announced(w).size(), devices);
        QCOMPARE(w.findChild<QComboBox *>("cb_device")->count(), devices);
    }

    // Start-up writes the list back only when the file does not already hold it key for key; either
    // way the file then holds the same list.
    void startUpRewritesOnlyWhatDiffers_data()
    {
        QTest::addColumn<bool>("handWritten");
        QTest::addRow("as the program wrote it") << false;
        QTest::addRow("hand-written") << true;
    }

    void startUpRewritesOnlyWhatDiffers()
    {
        QFETCH(bool, handWritten);
        WorkDir dir;
        dir.writeIni(TestSupport::deviceListIni({{"Front", "127.0.0.2", "5060", "1234"}}));
        // One complete run brings the file into the form the program writes, so the second start
        // has nothing to change. The window is destroyed at the closing brace, before the time is
        // set back.
        if (!handWritten) {
            Doorlinx first;
        }
        // Dated back, so any write during start-up shows in the modification time.
        const QDateTime old = QDateTime::currentDateTime().addSecs(-3600);
        {
            QFile file(QStringLiteral("Doorlinx.ini"));
            // ReadWrite opens without truncating, and setFileTime() needs an open file.
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(old, QFileDevice::FileModificationTime));
        }
        const QByteArray before = dir.readIni();
        {
            Doorlinx w;
            // QSettings writes its changes from the event loop.
            QTest::qWait(50);
            // Taken while the window is still open, so that only start-up is judged and not what
            // is written at exit.
            const bool untouched = QFileInfo(QStringLiteral("Doorlinx.ini")).lastModified() == old;
            QCOMPARE(untouched, !handWritten);
            if (untouched)
                QCOMPARE(dir.readIni(), before);
        }
        QCOMPARE(stored(QStringLiteral("ip")), QStringList{QStringLiteral("127.0.0.2")});
        QCOMPARE(stored(QStringLiteral("hardware")), QStringList{QString()});
    }

    // A file that loaded wrong is copied aside before start-up stores over it, and every entry present
    // is kept: a list cut short before its size line once came back empty and was stored so.
    void damagedFileKeepsEntries_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("devices");
        QTest::addColumn<bool>("copied");

        QList<TestSupport::IniDevice> many;
        for (int i = 1; i <= 200; ++i)
            many.append({QStringLiteral("D%1").arg(i), QStringLiteral("10.0.%1.%2").arg(i / 250).arg(i % 250 + 1),
                         QStringLiteral("5060"), QStringLiteral("1234")});
        const QByteArray full = TestSupport::deviceListIni(many);
        const QByteArray sizeLine = "device\\size=200\n";
        QByteArray cut = full;
        // Relies on the size line being the last one in the generated text; chop() takes exactly
        // its length off the end.
        cut.chop(sizeLine.size());
        QByteArray smaller = full;
        // Nineteen entries lie beyond the stated size. Trusting the number would drop them at the
        // next store.
        smaller.replace(sizeLine, "device\\size=181\n");

        QTest::newRow("intact") << full << 200 << false;
        QTest::newRow("size line cut off") << cut << 200 << true;
        QTest::newRow("size line smaller") << smaller << 200 << true;
        // The reverse mismatch: three entries are promised and none is there. No device can be
        // kept, but the file is still copied before it is overwritten.
        QTest::newRow("size without entries") << QByteArray("[DeviceList]\ndevice\\size=3\n") << 0 << true;
        QTest::newRow("format error") << QByteArray("[DeviceList]\ndevice\\1\\ip=10.0.0.1\ndevice\\size=1\n"
                                                    "[Client\n\"unterminated\n")
                                      << 1 << true;
        // The zero byte is added as a character of its own, because a QByteArray built from a
        // literal ends at the first zero.
        QTest::newRow("zero byte") << QByteArray("[DeviceList]\ndevice\\1\\ip=10.0.0.1\ndevice\\size=1\n"
                                                 "[Other]\nk=a") +
                                          '\0' + QByteArray("b\n")
                                   << 1 << true;
        // The byte 0xFC cannot occur in UTF-8. The name cannot be decoded faithfully, so the
        // original bytes are worth a copy, yet the device itself loads.
        QTest::newRow("not UTF-8") << QByteArray("[DeviceList]\ndevice\\1\\name=T\xfcr\ndevice\\1\\ip=10.0.0.1\n"
                                                 "device\\size=1\n")
                                   << 1 << true;
        // A size of 0 agrees with having no entries, so this is an ordinary empty list and not
        // damage.
        QTest::newRow("empty group") << QByteArray("[DeviceList]\ndevice\\size=0\n") << 0 << false;
    }

    void damagedFileKeepsEntries()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, devices);
        QFETCH(bool, copied);
        WorkDir dir;
        // Prepended to the expected text as well as to the file, so the backup can be compared
        // byte for byte below. The free endpoint also keeps the second window's status bar empty.
        text.prepend(ownEndpoint());
        dir.writeIni(text);
        QString message;
        {
            Doorlinx w;
            QCOMPARE(announced(w).size(), devices);
            // Copied out while the window lives, since the status bar goes with it.
            message = w.statusBar()->currentMessage();
        }
        QCOMPARE(stored("ip").size(), devices);
        QFile backup(QStringLiteral("Doorlinx.ini.bak"));
        QCOMPARE(backup.exists(), copied);
        QCOMPARE(message.contains(QStringLiteral("Doorlinx.ini.bak")), copied);
        if (!copied)
            return;
        QVERIFY(backup.open(QIODevice::ReadOnly));
        QCOMPARE(backup.readAll(), text);
        // The copy holds the same passcodes as the original, so it needs the same owner-only
        // permissions.
        QCOMPARE(mode(backup.fileName()), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // Stored in order now: the next start has nothing to complain about.
        Doorlinx again;
        QCOMPARE(again.statusBar()->currentMessage(), QString());
    }

    // What the user made read-only, what is no file at all, and a symbolic link (whatever it leads
    // to) are left exactly as they were; a link is read through but never written through.
    void notWritableLeftAlone_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("devices");
        QTest::addColumn<QString>("notice");
        const QString readOnly = QStringLiteral("Doorlinx.ini is read-only: changes are not saved");
        const QString link = QStringLiteral("Doorlinx.ini is a symbolic link: changes are not saved");
        QTest::newRow("read-only file") << "file" << 1 << readOnly;
        QTest::newRow("directory") << "directory" << 0 << readOnly;
        QTest::newRow("link to another file") << "link" << 1 << link;
        QTest::newRow("dangling link") << "dangling" << 0 << link;
        QTest::newRow("file of another user")
            << "foreign" << 1 << QStringLiteral("Doorlinx.ini belongs to another user: changes are not saved");
        // Reading it would never end: not read at all, the list starts empty.
        QTest::newRow("fifo") << "fifo" << 0 << QStringLiteral("Doorlinx.ini is not a regular file: not read or saved");
    }

    // Builds the kind of Doorlinx.ini named by the row, runs a window over it, then checks that
    // neither its content, type nor permissions changed. The checks differ by kind, hence the
    // early returns.
    void notWritableLeftAlone()
    {
        QFETCH(QString, kind);
        QFETCH(int, devices);
        QFETCH(QString, notice);
        // Only root may give a file away with chown. The skip ends this row alone.
        if (kind == QLatin1String("foreign") && ::geteuid() != 0)
            QSKIP("making a file of another user takes root");
        WorkDir dir;
        const QString path = QStringLiteral("Doorlinx.ini");
        const QByteArray text = TestSupport::deviceListIni({{"A", "10.0.0.5", "5000", "1234"}});
        const QFileDevice::Permissions readOnly = QFileDevice::ReadOwner;
        const QFileDevice::Permissions shared =
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
        const QFileDevice::Permissions dirMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                 QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                                 QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
        // The target of a link lies outside the working directory, as another user's file would.
        QTemporaryDir elsewhere;
        QVERIFY(elsewhere.isValid());
        const QString target = elsewhere.filePath(QStringLiteral("other.ini"));
        if (kind == QLatin1String("fifo")) {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (kind == QLatin1String("directory")) {
            QVERIFY(QDir().mkdir(path));
            // Set explicitly because the mode mkdir() gives depends on the umask, while the
            // comparison at the end needs an exact value.
            QVERIFY(QFile::setPermissions(path, dirMode));
        } else if (kind == QLatin1String("file")) {
            dir.writeIni(text);
            QVERIFY(QFile::setPermissions(path, readOnly));
        } else if (kind == QLatin1String("foreign")) {
            dir.writeIni(text);
            QVERIFY(QFile::setPermissions(path, shared));
            QCOMPARE(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
        } else {
            // Both link kinds reach this branch. Only "link" gets a target; for "dangling" the
            // link below points at a name that does not exist.
            if (kind == QLatin1String("link")) {
                QFile other(target);
                QVERIFY(other.open(QIODevice::WriteOnly));
                other.write(text);
                other.close();
                QVERIFY(QFile::setPermissions(target, shared));
            }
            QVERIFY(QFile::link(target, path));
        }
        {
            Doorlinx w;
            QCOMPARE(announced(w).size(), devices);
            const QString message = w.statusBar()->currentMessage();
            // Tests for the notice within the message, not for equality: this file names no
            // endpoint, so a bind failure may be shown as well.
            QVERIFY2(message.contains(notice), qPrintable(message));
            // The run still sees its own changes.
            QVERIFY(QMetaObject::invokeMethod(&w, "newPassword", Q_ARG(QString, QStringLiteral("digest")),
                                              Q_ARG(QString, QStringLiteral("salt"))));
            // Opened while the window is alive. The new salt must be visible through the settings
            // although the file on disk may not take it; the checks below confirm the disk side.
            const Ini::SettingsFile own = Ini::open(path);
            QCOMPARE(Ini::value(*own, Settings::userSalt).toString(), QStringLiteral("salt"));
        }
        QVERIFY(!QFile::exists(QStringLiteral("Doorlinx.ini.bak")));
        if (kind == QLatin1String("link") || kind == QLatin1String("dangling")) {
            QVERIFY(QFileInfo(path).isSymLink());
            // The link's target must still exist, and the dangling link's target must not have
            // been created by a write through the link.
            QCOMPARE(QFileInfo::exists(target), kind == QLatin1String("link"));
            if (kind == QLatin1String("link")) {
                QFile other(target);
                QVERIFY(other.open(QIODevice::ReadOnly));
                QCOMPARE(other.readAll(), text);
                QCOMPARE(mode(target), shared);
            }
            return;
        }
        if (kind == QLatin1String("fifo")) {
            // The kind is asked for without reading the content. Opening a fifo for reading blocks
            // until something opens it for writing, so this row returns before any readIni().
            QCOMPARE(Ini::kindOf(path), Ini::FileKind::Special);
            return;
        }
        if (kind == QLatin1String("foreign")) {
            QCOMPARE(dir.readIni(), text);
            QCOMPARE(QFileInfo(path).ownerId(), 65534u);
            QCOMPARE(mode(path), shared);
            return;
        }
        QCOMPARE(QFileInfo(path).isDir(), kind == QLatin1String("directory"));
        QCOMPARE(mode(path), kind == QLatin1String("directory") ? dirMode : readOnly);
        if (kind == QLatin1String("file"))
            QCOMPARE(dir.readIni(), text);
    }

    // A save that fails is said in the status bar. (A missing folder Qt would make again, and root
    // writes anything, so the file is replaced by a folder under the running client.)
    void failedSaveIsShown()
    {
        WorkDir dir;
        dir.writeIni(ownEndpoint() + TestSupport::deviceListIni({{"A", "10.0.0.5", "5000", "1234"}}));
        Doorlinx w;
        // Establishes that the start was quiet, so the message read later can only come from the
        // failed save.
        QCOMPARE(w.statusBar()->currentMessage(), QString());
        QVERIFY(QFile::remove(QStringLiteral("Doorlinx.ini")));
        QVERIFY(QDir().mkdir(QStringLiteral("Doorlinx.ini")));
        // Changes a setting and makes the window save at once, which now meets a folder in place
        // of the file.
        QVERIFY(QMetaObject::invokeMethod(&w, "newPassword", Q_ARG(QString, QStringLiteral("digest")),
                                          Q_ARG(QString, QStringLiteral("salt"))));
        const QString message = w.statusBar()->currentMessage();
        QVERIFY2(message.contains(QStringLiteral("not saved")), qPrintable(message));
        // Like the bind failure, it comes back after a menu's status tip.
        w.statusBar()->showMessage(QStringLiteral("Closes the application"));
        // Clearing the temporary tip must bring the warning back, as the unsaved state still
        // holds.
        w.statusBar()->clearMessage();
        QCOMPARE(w.statusBar()->currentMessage(), message);
        // Qt keeps the first error for good; the next save that gets through still clears it, and a
        // failure after that is told again.
        QVERIFY(QDir().rmdir(QStringLiteral("Doorlinx.ini")));
        QVERIFY(QMetaObject::invokeMethod(&w, "newPassword", Q_ARG(QString, QStringLiteral("digest2")),
                                          Q_ARG(QString, QStringLiteral("salt2"))));
        // Cleared by the successful save itself, without a restart or any action by the user.
        QCOMPARE(w.statusBar()->currentMessage(), QString());
        QVERIFY(dir.readIni().contains("salt2"));
        QVERIFY(QFile::remove(QStringLiteral("Doorlinx.ini")));
        QVERIFY(QDir().mkdir(QStringLiteral("Doorlinx.ini")));
        QVERIFY(QMetaObject::invokeMethod(&w, "newPassword", Q_ARG(QString, QStringLiteral("digest3")),
                                          Q_ARG(QString, QStringLiteral("salt3"))));
        // The second failure must be reported in the same words as the first, although a save
        // succeeded in between.
        QCOMPARE(w.statusBar()->currentMessage(), message);
        // The window is declared after the WorkDir and so is destroyed first; with the folder
        // gone, its saves at exit find the name free.
        QVERIFY(QDir().rmdir(QStringLiteral("Doorlinx.ini")));
    }

    // Doorlinx.ini replaced behind the running window, by another user or by mistake: nothing the run
    // changed, nor what any window writes at exit, reaches what is there now, and nothing waits on it.
    void replacedDuringRun_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("link to another file") << "link";
        QTest::newRow("dangling link") << "dangling";
        QTest::newRow("fifo") << "fifo";
        QTest::newRow("file of another user") << "foreign";
    }

    // Loads a normal file, leaves changes pending in several places, swaps the file for the row's
    // kind and checks that what was put there survives both the run and the exit.
    void replacedDuringRun()
    {
        QFETCH(QString, kind);
        if (kind == QLatin1String("foreign") && ::geteuid() != 0)
            QSKIP("making a file of another user takes root");
        WorkDir dir;
        const QString path = QStringLiteral("Doorlinx.ini");
        dir.writeIni(ownEndpoint() + TestSupport::deviceListIni({{"A", "127.0.0.2", "5000", "1234"}}));
        QTemporaryDir elsewhere;
        QVERIFY(elsewhere.isValid());
        const QString target = elsewhere.filePath(QStringLiteral("victim"));
        const QByteArray victim = "not yours\n";
        const QFileDevice::Permissions victimMode =
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
        // Held by pointer so that the test can destroy the window at a chosen point and then
        // inspect the file.
        auto w = std::make_unique<Doorlinx>();
        const QList<SIP_Device *> devices = announced(*w);
        QCOMPARE(devices.size(), 1);
        // Teaches the device a software version, so the list in memory differs from the file and
        // there is something to store at exit.
        devices[0]->getDatagram(QStringLiteral("127.0.0.2"), 5000,
                                TestSupport::statusFrame(1, QStringLiteral("0A"), QStringLiteral("V2.05")));
        // Changes not yet written when the file is swapped.
        Ini::setValue(w->engine()->settings(), Settings::relay1, QStringLiteral("Gate"));
        // The replacement is prepared under another name and then moved over Doorlinx.ini in one
        // step, so the window never sees the file absent.
        const QByteArray placed = QFile::encodeName(QStringLiteral("placed"));
        if (kind == QLatin1String("link") || kind == QLatin1String("foreign")) {
            QFile other(kind == QLatin1String("link") ? target : QStringLiteral("placed"));
            QVERIFY(other.open(QIODevice::WriteOnly));
            other.write(victim);
            other.close();
            QVERIFY(other.setPermissions(victimMode));
        }
        if (kind == QLatin1String("link") || kind == QLatin1String("dangling"))
            QVERIFY(QFile::link(target, QStringLiteral("placed")));
        else if (kind == QLatin1String("fifo"))
            QCOMPARE(::mkfifo(placed.constData(), 0644), 0);
        else
            QCOMPARE(::chown(placed.constData(), 65534, 65534), 0);
        // The system call replaces an existing file, which QFile::rename() refuses to do. Applied
        // to a symbolic link it moves the link itself, not its target.
        QCOMPARE(::rename(placed.constData(), QFile::encodeName(path).constData()), 0);
        // QSettings defers its writes to a posted event; delivering it now makes the pending relay
        // name try to reach the replaced file.
        QCoreApplication::sendPostedEvents();
        QVERIFY(QMetaObject::invokeMethod(w.get(), "newPassword", Q_ARG(QString, QStringLiteral("digest")),
                                          Q_ARG(QString, QStringLiteral("salt"))));
        const QString message = w->statusBar()->currentMessage();
        QVERIFY2(message.contains(QStringLiteral("Doorlinx.ini was replaced: changes are not saved")),
                 qPrintable(message));
        // Every window writes its place at exit, and the device list is stored.
        w.reset();
        // Delivers any write that was queued while the window was being destroyed, so a late one
        // is caught by the checks too.
        QCoreApplication::sendPostedEvents();
        const QFileInfo now(path);
        QCOMPARE(now.isSymLink(), kind == QLatin1String("link") || kind == QLatin1String("dangling"));
        if (kind == QLatin1String("dangling")) {
            // Had anything been written through the link, the target would now exist.
            QVERIFY(!QFileInfo::exists(target));
        } else if (kind == QLatin1String("fifo")) {
            // Judged by its type only; opening the fifo here would block the test.
            QVERIFY(now.exists() && !now.isFile() && !now.isDir());
        } else {
            QFile other(kind == QLatin1String("link") ? target : path);
            QVERIFY(other.open(QIODevice::ReadOnly));
            QCOMPARE(other.readAll(), victim);
            QCOMPARE(mode(other.fileName()), victimMode);
            if (kind == QLatin1String("foreign"))
                QCOMPARE(QFileInfo(path).ownerId(), 65534u);
        }
        // No copy is made either: what now lies under the name is not the program's file.
        QVERIFY(!QFileInfo::exists(QStringLiteral("Doorlinx.ini.bak")));
    }

    // What a device reported during the run is in the file after a normal exit.
    void learnedVersionSurvivesExit()
    {
        WorkDir dir;
        dir.writeIni(TestSupport::deviceListIni({{"A", "127.0.0.2", "5000", "1234"}}));
        {
            Doorlinx w;
            const QList<SIP_Device *> devices = announced(w);
            QCOMPARE(devices.size(), 1);
            // Address and port are those of the stored entry, and the frame carries the version
            // V2.05, which the device must take over at once and the list must store when the
            // window closes.
            devices[0]->getDatagram(QStringLiteral("127.0.0.2"), 5000,
                                    TestSupport::statusFrame(1, QStringLiteral("0A"), QStringLiteral("V2.05")));
            QCOMPARE(devices[0]->software(), QStringLiteral("V2.05"));
        }
        QCOMPARE(stored("software"), QStringList{"V2.05"});
    }

    // The status window is made after the first paint: what the devices report before that is
    // shown in it, in order, and a flood before then makes it at once rather than wait.
    void rowsBeforeTheStatusWindow_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("madeAtOnce");
        // Only the two ends are pinned down: a few updates wait for the window, 10001 do not. The
        // exact limit in between is left open.
        QTest::newRow("a few") << 3 << false;
        QTest::newRow("a flood") << 10001 << true;
    }

    void rowsBeforeTheStatusWindow()
    {
        QFETCH(int, rows);
        QFETCH(bool, madeAtOnce);
        WorkDir dir;
        dir.writeIni(ownEndpoint() + TestSupport::deviceListIni(
                                         {{"A", "127.0.0.2", "5000", "1234"}, {"B", "127.0.0.3", "5000", "1234"}}));
        Doorlinx w;
        const QList<SIP_Device *> devices = announced(w);
        QCOMPARE(devices.size(), 2);
        // The status window is a top-level widget of its own, not a child of the main window, so
        // it is searched for among all of them. Null means it has not been made yet.
        const auto findTable = [] {
            QTableView *table = nullptr;
            for (QWidget *top : QApplication::topLevelWidgets()) {
                if (qobject_cast<cStatusWindow *>(top))
                    table = top->findChild<QTableView *>(QStringLiteral("tv_status"));
            }
            return table;
        };
        // No event loop has run since the window was constructed, so there has been no first
        // paint.
        QVERIFY(!findTable());
        // Sent before all updates of A, so with the newest first it must end up in the last row.
        emit devices[1]->statusUpdate(QStringLiteral("B"), QStringLiteral("127.0.0.3"), 7, QStringLiteral("Idle"),
                                      QString());
        for (int i = 1; i <= rows; ++i)
            emit devices[0]->statusUpdate(QStringLiteral("A"), QStringLiteral("127.0.0.2"), quint16(i),
                                          QStringLiteral("Ringing"), QString::number(i));
        QCOMPARE(findTable() != nullptr, madeAtOnce);
        // Runs the event loop until the table appears, which gives the deferred creation its
        // chance; for the flood it is already there.
        QTRY_VERIFY(findTable());
        const QAbstractItemModel *model = findTable()->model();
        // Newest first; at most the window's rows per device.
        const int ofA = std::min(rows, cStatusWindow::rowsPerDevice);
        // With 3 updates this is 4 rows: A with 3, 2, 1 and then B. In the flood A is cut to the
        // limit, and the extra row shows that the limit counts per device, so A cannot push B out.
        QCOMPARE(model->rowCount(), ofA + 1);
        // Column 4 shows the last argument of statusUpdate, here the running number. Row 0 holds
        // the highest, and the oldest are the ones dropped.
        for (int r = 0; r < ofA; ++r)
            QCOMPARE(model->index(r, 4).data().toString(), QString::number(rows - r));
        QCOMPARE(model->index(ofA, 0).data().toString(), QStringLiteral("B"));
        QCOMPARE(model->index(ofA, 2).data().toString(), QStringLiteral("7"));
    }

    // Repeated updates leave one connection per signal: one emission, one effect.
    void updateDoesNotDoubleConnections_data()
    {
        QTest::addColumn<QString>("connection");
        QTest::newRow("sendDatagram") << QStringLiteral("sendDatagram");
        QTest::newRow("statusUpdate") << QStringLiteral("statusUpdate");
        QTest::newRow("logMessage") << QStringLiteral("logMessage");
    }

    // Each row triggers one signal once, after several list updates, and counts its effect at the
    // receiving end: a datagram, a table row or a log line.
    void updateDoesNotDoubleConnections()
    {
        QFETCH(QString, connection);
        WorkDir dir;
        // Its own endpoint: a parallel test holding the default port would leave the socket unbound.
        dir.writeIni(ownEndpoint() + TestSupport::deviceListIni(
                                         {{"A", "127.0.0.2", "5000", "1234"}, {"B", "127.0.0.3", "5000", "1234"}}));
        Doorlinx w;
        auto *combo = w.findChild<QComboBox *>("cb_device");
        // Moves off the first device so that the next update is seen to refill the box and select
        // index 0 again.
        combo->setCurrentIndex(1);
        const QList<SIP_Device *> devices = announced(w);
        QCOMPARE(combo->currentIndex(), 0);
        announced(w);
        announced(w);
        // Taken from the first of three announcements and used after the last: an update must keep
        // the device objects, not make new ones.
        SIP_Device *device = devices[0];
        const QString ip = QStringLiteral("127.0.0.2");
        if (connection == QLatin1String("sendDatagram")) {
            TestSupport::Peer peer;
            emit device->sendDatagram(ip, peer.port(), QStringLiteral("once"));
            // Compared as a whole list, so a second copy of the datagram fails the test just as
            // none at all would.
            QCOMPARE(peer.drain(300), QList<QByteArray>{"once"});
        } else if (connection == QLatin1String("statusUpdate")) {
            // Before the status window is made (after the first paint) and after it.
            const auto findTable = [] {
                QTableView *table = nullptr;
                for (QWidget *top : QApplication::topLevelWidgets()) {
                    if (qobject_cast<cStatusWindow *>(top))
                        table = top->findChild<QTableView *>();
                }
                return table;
            };
            QVERIFY(!findTable());
            emit device->statusUpdate(QStringLiteral("A"), ip, 1, QStringLiteral("Once"), QString());
            QTRY_VERIFY(findTable());
            QTableView *table = findTable();
            QVERIFY(table->model());
            // One row means the update sent before the window existed was neither lost nor handed
            // over twice.
            QCOMPARE(table->model()->rowCount(), 1);
            // This update comes with the status window in place, where a further connection to it
            // could be made. The next signal would then add two rows, giving 3 instead of 2.
            announced(w);
            emit device->statusUpdate(QStringLiteral("A"), ip, 2, QStringLiteral("Twice"), QString());
            QCOMPARE(table->model()->rowCount(), 2);
        } else {
            emit device->logMessage(QStringLiteral("A"), ip, 1, QStringLiteral("Once"), QString());
            QFile log(QStringLiteral("Logs/RemoteLog_") + QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) +
                      QStringLiteral("_127.0.0.2.txt"));
            // Gives -1 while the file cannot be opened, so the retrying comparison below waits for
            // the log to appear. Closing it each time lets the next call read again from the
            // start.
            const auto lines = [&log] {
                if (!log.open(QIODevice::ReadOnly))
                    return -1;
                const int count = int(log.readAll().count('\n'));
                log.close();
                return count;
            };
            QTRY_COMPARE(lines(), 1);
            // A doubled line could arrive just after the first one matched, so the count is taken
            // again after a pause.
            QTest::qWait(150);
            QCOMPARE(lines(), 1);
        }
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc output is included below
// because the Q_OBJECT class is defined in a .cpp file, not a header.
QTEST_MAIN(tst_DeviceList)
#include "tst_devicelist.moc"
