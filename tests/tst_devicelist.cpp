// The device list in Doorlinx.ini: loading, storing, the duplicate rule and the passcode scrambling.
#include "GuiTestSupport.h"

#include "app/Doorlinx.h"
#include "base/IniSettings.h"
#include "base/PasscodeScrambler.h"
#include "protocol/SIP_Device.h"

#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

using TestSupport::WorkDir;

namespace {

// The list as the main window announces it.
QList<SIP_Device *> announced(Doorlinx &w)
{
    // The slot is invoked by name and runs inside the call, as both objects live in the same
    // thread, so the spy already holds the signal when the next line reads it. Only the first
    // emission is returned; without one the result is an empty list.
    QSignalSpy spy(&w, &Doorlinx::deviceListUpdated);
    QMetaObject::invokeMethod(&w, "updateDeviceList");
    return spy.isEmpty() ? QList<SIP_Device *>() : spy.first().first().value<QList<SIP_Device *>>();
}

// Reads one field of the stored devices straight from the file, past the program's own loader. An
// absent key gives an empty string and keeps its place, so index i means the same device in the
// lists for "name", "ip" and "port".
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

} // namespace

class tst_DeviceList : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { QVERIFY(TestSupport::noModalLeft()); }

    void emptyFile()
    {
        WorkDir dir;
        {
            Doorlinx w;
            QCOMPARE(w.findChild<QComboBox *>("cb_device")->count(), 0);
            QVERIFY(announced(w).isEmpty());
        }
        QSettings ini(QStringLiteral("Doorlinx.ini"), QSettings::IniFormat);
        // A missing size would read as 0 as well, so this check is the one that shows the empty
        // list was really written.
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
        QCOMPARE(stored("name"), (QStringList{"Front", "Zeros", "Back"}));
        QCOMPARE(stored("ip"), (QStringList{"192.168.1.10", "192.168.1.010", "10.0.0.1"}));
        QCOMPARE(stored("port"), (QStringList{"5060", "0", "7000"}));
        QCOMPARE(stored("software"), (QStringList{"", "", ""}));
    }

    void passcodesSurviveCycles_data()
    {
        QTest::addColumn<QString>("passcode");
        QTest::addColumn<QString>("ip");
        // Each passcode takes the round trip with a small and a large last octet. By the formula
        // in scramblingTable_data, 250 counts as 250 - 2 * 94 = 62, so these rows also cover the
        // reduction.
        for (const char *code : {"0000", "1234", "9999", "FFFF", "12FF", "*#*#", "#90*"}) {
            QTest::addRow("%s at .5", code) << QString::fromLatin1(code) << QStringLiteral("192.168.1.5");
            QTest::addRow("%s at .250", code) << QString::fromLatin1(code) << QStringLiteral("10.1.1.250");
        }
        // Addresses without four parts must still scramble and unscramble with the same shift, or
        // the passcode would change at a start.
        QTest::newRow("three-part address") << QStringLiteral("4711") << QStringLiteral("10.0.7");
        QTest::newRow("no address") << QStringLiteral("4711") << QString();
    }

    void passcodesSurviveCycles()
    {
        QFETCH(QString, passcode);
        QFETCH(QString, ip);
        WorkDir dir;
        dir.writeIni(TestSupport::deviceListIni({{"D", ip, "5000", passcode}}));
        const QString scrambled = stored("authentication").value(0);
        // Shows that the file does not hold the plain passcode; otherwise the cycles would pass
        // with no scrambling at all. An empty passcode has no characters to shift and stays equal
        // to itself.
        QVERIFY(scrambled != passcode || passcode.isEmpty());
        for (int cycle = 0; cycle < 3; ++cycle) {
            Doorlinx w;
            const QList<SIP_Device *> devices = announced(w);
            QCOMPARE(devices.size(), 1);
            QCOMPARE(devices[0]->passcode(), passcode);
        }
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
        // The character } is 125, so 93 + 65 = 158, which mod 94 is 64, and 64 + 32 = 96 is the
        // backtick. Results thus stay between 32 and 125, which are printable characters.
        QTest::newRow("wraps") << "}}}}"
                               << "1.2.3.0"
                               << "AAAA"
                               << "````";
        // 65 + 94 = 159, and 159 mod 94 is 65 again, so octets 94 apart give the same text.
        // editedOctetChangesPasscode relies on this.
        QTest::newRow("octet 94 same as 0") << "0000"
                                            << "1.2.3.94"
                                            << "AAAA"
                                            << "qqqq";
        // The character ^ is 94, which leaves a shift of 0. The text is longer than the key of
        // four, and the characters past the key's end have to come out too, not be cut off.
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
        // The last argument picks the direction: false scrambles, true undoes it. The second check
        // starts from the expected text, so it does not depend on the first result.
        QCOMPARE(scramblePasscode(text, ip, key, false), scrambled);
        QCOMPARE(scramblePasscode(scrambled, ip, key, true), text);
    }

    // The last octet is part of the shift, so an address edited by hand no longer fits the stored
    // passcode. From 5 to 6 the shift to undo grows by one, and by the formula 1234 would come
    // back as 0123.
    void editedOctetChangesPasscode()
    {
        WorkDir dir;
        dir.writeIni(TestSupport::deviceListIni({{"A", "10.0.0.5", "5000", "1234"}}));
        QByteArray text = dir.readIni();
        dir.writeIni(text.replace("10.0.0.5", "10.0.0.6"));
        {
            Doorlinx w;
            QVERIFY(announced(w).at(0)->passcode() != QStringLiteral("1234"));
        }
        // 99 - 5 = 94, a full turn, so this edit leaves the shift and the passcode as they were.
        dir.writeIni(TestSupport::deviceListIni({{"A", "10.0.0.5", "5000", "1234"}}).replace("10.0.0.5", "10.0.0.99"));
        Doorlinx w;
        QCOMPARE(announced(w).at(0)->passcode(), QStringLiteral("1234"));
    }

    void keysWithoutRegardToCase()
    {
        WorkDir dir;
        // Group, array and key names differ in case from those the program writes, yet the device
        // must load. The salt is there for the checks on Ini::value further down.
        dir.writeIni("[devicelist]\nDevice\\1\\NAME=Shouty\nDevice\\1\\IP=10.0.0.9\nDevice\\1\\Port=6000\n"
                     "Device\\size=1\n[Pass]\nusersalt=abc\n");
        {
            Doorlinx w;
            const QList<SIP_Device *> devices = announced(w);
            QCOMPARE(devices.size(), 1);
            QCOMPARE(devices[0]->name(), QStringLiteral("Shouty"));
            QCOMPARE(devices[0]->port(), quint16(6000));
        }
        // If the old group stayed beside the new one, the file would hold two lists that differ
        // only in case.
        const QByteArray text = dir.readIni();
        QVERIFY2(!text.contains("[devicelist]"), text.constData());
        QCOMPARE(stored("name"), QStringList{"Shouty"});

        QSettings ini(QStringLiteral("Doorlinx.ini"), QSettings::IniFormat);
        QCOMPARE(Ini::value(ini, QStringLiteral("Pass/userSalt")).toString(), QStringLiteral("abc"));
        // Writing under another spelling must replace the old key. The key list below would
        // otherwise show usersalt and userSalt side by side, and a lookup without regard to case
        // could find either.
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
        // In Qt's flags 0x6644 lets the owner read and write, and group and others read, so the
        // file starts out wider than ownerOnly allows.
        QFile::setPermissions(QStringLiteral("Doorlinx.ini"), QFileDevice::Permissions(0x6644));
        const auto ownerOnly = [] {
            const auto p = QFile::permissions(QStringLiteral("Doorlinx.ini"));
            return !(p & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther |
                          QFileDevice::WriteOther)) &&
                   (p & QFileDevice::ReadOwner) && (p & QFileDevice::WriteOwner);
        };
        {
            Doorlinx w;
            QVERIFY(ownerOnly());
        }
        QVERIFY(ownerOnly());
        QVERIFY(!stored("authentication").isEmpty());
    }

    void handEditedFileLoads_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("devices");
        QTest::newRow("wrong kinds") << QByteArray("[DeviceList]\ndevice\\1\\name=@Variant(\\0\\0\\0\\x7f)\n"
                                                   "device\\1\\ip=10.0.0.1\ndevice\\1\\port=many\n"
                                                   "device\\size=abc\n")
                                     << 0;
        QTest::newRow("wrong port kind") << QByteArray("[DeviceList]\ndevice\\1\\ip=10.0.0.1\ndevice\\1\\port=many\n"
                                                       "device\\size=1\n")
                                         << 1;
        // The size in the file is only a claim: the load has to finish with the one real device,
        // whatever number stands there.
        QTest::newRow("enormous size") << QByteArray("[DeviceList]\ndevice\\1\\ip=10.0.0.1\ndevice\\size=2147483647\n")
                                       << 1;
        QTest::newRow("negative size") << QByteArray("[DeviceList]\ndevice\\1\\ip=10.0.0.1\ndevice\\size=-5\n") << 0;
        QTest::newRow("no address") << QByteArray("[DeviceList]\ndevice\\1\\name=A\ndevice\\2\\name=B\n"
                                                  "device\\3\\ip=10.0.0.3\ndevice\\size=3\n")
                                    << 2;
        // Seven of the nine entries hold nothing and are skipped. Taken as a device without an
        // address, they would add a third to the result.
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
        // Opening and closing the window once lets the program bring the file into its own form,
        // so the second start has nothing left to change.
        if (!handWritten) {
            Doorlinx first;
        }
        // Dated back, so any write during start-up shows in the modification time.
        const QDateTime old = QDateTime::currentDateTime().addSecs(-3600);
        {
            QFile file(QStringLiteral("Doorlinx.ini"));
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(old, QFileDevice::FileModificationTime));
        }
        const QByteArray before = dir.readIni();
        {
            Doorlinx w;
            // QSettings writes its changes from the event loop.
            QTest::qWait(50);
            const bool untouched = QFileInfo(QStringLiteral("Doorlinx.ini")).lastModified() == old;
            QCOMPARE(untouched, !handWritten);
            if (untouched)
                QCOMPARE(dir.readIni(), before);
        }
        QCOMPARE(stored(QStringLiteral("ip")), QStringList{QStringLiteral("127.0.0.2")});
        QCOMPARE(stored(QStringLiteral("hardware")), QStringList{QString()});
    }

    void updateSelectsFirstAndDoesNotDoubleConnections()
    {
        WorkDir dir;
        dir.writeIni(
            TestSupport::deviceListIni({{"A", "127.0.0.2", "5000", "1234"}, {"B", "127.0.0.3", "5000", "1234"}}));
        Doorlinx w;
        auto *combo = w.findChild<QComboBox *>("cb_device");
        combo->setCurrentIndex(1);
        const QList<SIP_Device *> devices = announced(w);
        QCOMPARE(combo->currentIndex(), 0);
        // Repeated updates leave one connection per signal: one emission, one datagram on the wire.
        announced(w);
        announced(w);
        TestSupport::Peer peer;
        // The pointer comes from the first update, so the device has to outlive the later ones.
        // The signal is emitted by hand, so the number of datagrams depends on the connections
        // alone: one more added at each of the three updates would deliver "once" several times.
        emit devices[0]->sendDatagram(QStringLiteral("127.0.0.2"), peer.port(), QStringLiteral("once"));
        QCOMPARE(peer.drain(300), QList<QByteArray>{"once"});
    }
};

QTEST_MAIN(tst_DeviceList)
#include "tst_devicelist.moc"
