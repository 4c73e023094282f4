// The device-list store on its own: what it reads from hand-written files and what it writes back.
#include "TestSupport.h"

#include "DoorlinxConfig.h"
#include "base/DeviceListStore.h"
#include "base/Ini.h"
#include "base/PasscodeScrambler.h"

#include <QDateTime>
#include <QFile>
#include <QPoint>
#include <QSettings>
#include <QTest>

#include <optional>

using TestSupport::WorkDir;

namespace {

// The tests hand the same key to load() and store(); a passcode only reads back if both use one
// key.
QString key()
{
    return QString::fromLatin1(DoorlinxConfig::passcodeKey);
}

// Keeps the order of the list, so comparing the result checks the order of the devices as well as
// which ones were read.
QStringList ips(const QList<DeviceRecord> &devices)
{
    QStringList result;
    for (const DeviceRecord &d : devices)
        result << d.ip;
    return result;
}

} // namespace

// The file has to be written before a QSettings is built on it, because that reads the file on
// construction. So each test makes its WorkDir first, writes the text, and then opens
// Doorlinx.ini.
class tst_Storage : public QObject
{
    Q_OBJECT

private slots:
    void load_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QStringList>("expectedIps");
        // The spellings are the names of the list's group as they stand in the file. Without such
        // a group the list is empty.
        QTest::addColumn<QStringList>("expectedSpellings");

        const QByteArray two = TestSupport::deviceListIni(
            {{"Front", "192.168.1.10", "5060", "1234"}, {"Back", "10.0.0.1", "7000", "FFFF"}});
        QTest::addRow("empty file") << QByteArray() << QStringList{} << QStringList{};
        QTest::addRow("two devices") << two << QStringList{"192.168.1.10", "10.0.0.1"} << QStringList{"DeviceList"};
        // Both the repeated address and the order count: device A stays and B is dropped.
        QTest::addRow("duplicate address keeps the first")
            << TestSupport::deviceListIni({{"A", "10.0.0.1", "1", "1111"}, {"B", "10.0.0.1", "2", "2222"}})
            << QStringList{"10.0.0.1"} << QStringList{"DeviceList"};
        // Group and key names are matched whatever their case, while the group's name is reported
        // just as the file spells it.
        QTest::addRow("group and keys in other case")
            << QByteArray("[devicelist]\nDevice\\1\\NAME=X\nDevice\\1\\IP=10.0.0.9\nDevice\\size=1\n")
            << QStringList{"10.0.0.9"} << QStringList{"devicelist"};
        // QSettings reads a backslash in an ini key as a slash, so these are the keys device/1/ip
        // and so on, numbered from 1 with a size key beside them. A missing number 2 does not end
        // the list.
        QTest::addRow("hole in the array")
            << QByteArray("[DeviceList]\ndevice\\1\\ip=10.0.0.1\ndevice\\3\\ip=10.0.0.3\ndevice\\size=3\n")
            << QStringList{"10.0.0.1", "10.0.0.3"} << QStringList{"DeviceList"};
        QTest::addRow("no size line") << QByteArray("[DeviceList]\ndevice\\1\\ip=10.0.0.1\ndevice\\2\\ip=10.0.0.2\n")
                                      << QStringList{"10.0.0.1", "10.0.0.2"} << QStringList{"DeviceList"};
        // The size line does not limit what is read: entry 2 is found although the size says 1.
        QTest::addRow("size smaller than the entries")
            << QByteArray("[DeviceList]\ndevice\\1\\ip=10.0.0.1\ndevice\\2\\ip=10.0.0.2\ndevice\\size=1\n")
            << QStringList{"10.0.0.1", "10.0.0.2"} << QStringList{"DeviceList"};
        // Nor does a size far beyond the entries add anything: the one device present is returned,
        // without empty records for the other numbers.
        QTest::addRow("huge size reads what is there")
            << QByteArray("[DeviceList]\ndevice\\2\\ip=10.0.0.2\ndevice\\size=99999999\n") << QStringList{"10.0.0.2"}
            << QStringList{"DeviceList"};
    }

    // Compares only addresses and group spellings; the other fields of a device are checked in
    // fieldsAndPasscode().
    void load()
    {
        QFETCH(QByteArray, ini);
        QFETCH(QStringList, expectedIps);
        QFETCH(QStringList, expectedSpellings);
        WorkDir dir;
        dir.writeIni(ini);
        QSettings settings(QStringLiteral("Doorlinx.ini"), QSettings::IniFormat);
        const DeviceListStore::Loaded loaded = DeviceListStore::load(settings, key());
        QCOMPARE(ips(loaded.devices), expectedIps);
        QCOMPARE(loaded.groupSpellings, expectedSpellings);
    }

    // The list counts as intact when the size line equals the highest entry number, or when there
    // is no list to judge. load() is more lenient and still reads the entries of lists that fail
    // here.
    void intact_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<bool>("intact");
        QTest::addRow("no file") << QByteArray() << true;
        QTest::addRow("no group") << QByteArray("[Client]\nport=8112\n") << true;
        QTest::addRow("empty list") << QByteArray("[DeviceList]\ndevice\\size=0\n") << true;
        QTest::addRow("as stored") << TestSupport::deviceListIni(
                                          {{"A", "10.0.0.1", "1", "1111"}, {"B", "10.0.0.2", "2", "2222"}})
                                   << true;
        // Entries 1 and 3 with size 3 pass: the size is measured against the last number, not
        // against how many entries there are.
        QTest::addRow("hole, size names the last")
            << QByteArray("[DeviceList]\ndevice\\1\\ip=10.0.0.1\ndevice\\3\\ip=10.0.0.3\ndevice\\size=3\n") << true;
        QTest::addRow("no size line") << QByteArray("[DeviceList]\ndevice\\1\\ip=10.0.0.1\n") << false;
        // A size that is no number is treated like a missing one as long as there are entries.
        QTest::addRow("size not a number")
            << QByteArray("[DeviceList]\ndevice\\1\\ip=10.0.0.1\ndevice\\size=x\n") << false;
        QTest::addRow("size smaller")
            << QByteArray("[DeviceList]\ndevice\\1\\ip=10.0.0.1\ndevice\\2\\ip=10.0.0.2\ndevice\\size=1\n") << false;
        // A size of 2 with only entry 1 fails, which is how a list that lost its end shows itself.
        QTest::addRow("size larger") << QByteArray("[DeviceList]\ndevice\\1\\ip=10.0.0.1\ndevice\\size=2\n") << false;
        QTest::addRow("other case") << QByteArray("[devicelist]\nDevice\\1\\IP=10.0.0.9\nDevice\\size=1\n") << true;
    }

    void intact()
    {
        QFETCH(QByteArray, ini);
        QFETCH(bool, intact);
        WorkDir dir;
        // The row with no text writes no file at all, so a missing file is tested. load() above
        // writes its empty text and so tests an empty file.
        if (!ini.isEmpty())
            dir.writeIni(ini);
        QSettings settings(QStringLiteral("Doorlinx.ini"), QSettings::IniFormat);
        QCOMPARE(DeviceListStore::isIntact(settings), intact);
    }

    void fieldsAndPasscode()
    {
        WorkDir dir;
        dir.writeIni(TestSupport::deviceListIni({{"Front", "192.168.1.10", "5060", "12*#", "2.01"}}));
        QSettings settings(QStringLiteral("Doorlinx.ini"), QSettings::IniFormat);
        const QList<DeviceRecord> devices = DeviceListStore::load(settings, key()).devices;
        // Checked before the record is used: QCOMPARE leaves the test on a mismatch, so devices[0]
        // is not reached on an empty list.
        QCOMPARE(devices.size(), 1);
        QCOMPARE(devices[0].name, QStringLiteral("Front"));
        QCOMPARE(devices[0].port, quint16(5060));
        // load() returns the passcode in plain form, including the * and # that a keypad has
        // beside its digits.
        QCOMPARE(devices[0].passcode, QStringLiteral("12*#"));
        QCOMPARE(devices[0].software, QStringLiteral("2.01"));
    }

    // Only a group exactly as store() writes it counts as canonical: then writing it back would
    // change nothing, and start-up skips the write.
    void canonical_data()
    {
        // Each row is one edit to a file that store() has just written: every occurrence of "from"
        // becomes "to". An empty "from" leaves the text alone, and that is the only row expected
        // to be canonical.
        QTest::addColumn<QByteArray>("from");
        QTest::addColumn<QByteArray>("to");
        QTest::addColumn<bool>("canonical");
        QTest::addRow("as stored") << QByteArray() << QByteArray() << true;
        QTest::addRow("size line missing") << QByteArray("device\\size=2\n") << QByteArray() << false;
        QTest::addRow("size too large") << QByteArray("device\\size=2") << QByteArray("device\\size=3") << false;
        QTest::addRow("size too small") << QByteArray("device\\size=2") << QByteArray("device\\size=1") << false;
        QTest::addRow("extra key") << QByteArray("device\\size=2") << QByteArray("device\\1\\extra=x\ndevice\\size=2")
                                   << false;
        QTest::addRow("extra key of the group")
            << QByteArray("device\\size=2") << QByteArray("device\\size=2\nnote=x") << false;
        QTest::addRow("key in other case") << QByteArray("device\\1\\name=") << QByteArray("device\\1\\NAME=") << false;
        QTest::addRow("group in other case") << QByteArray("[DeviceList]") << QByteArray("[devicelist]") << false;
        // Both texts give port 5060, so the devices read are the same. It still fails, because
        // writing the list back would change the text.
        QTest::addRow("port with a leading zero")
            << QByteArray("device\\1\\port=5060") << QByteArray("device\\1\\port=05060") << false;
        // Gives the second device the address of the first. load() keeps only the first of the
        // two, so storing the result would drop an entry.
        QTest::addRow("duplicate address")
            << QByteArray("device\\2\\ip=10.0.0.1") << QByteArray("device\\2\\ip=192.168.1.10") << false;
        // Renumbers every key of entry 2 to 3 and leaves the size at 2, so the entries no longer
        // run without a gap.
        QTest::addRow("hole") << QByteArray("device\\2\\") << QByteArray("device\\3\\") << false;
        // Keys deeper down: in an entry, or as the only keys of one past the size line.
        QTest::addRow("deeper key in an entry")
            << QByteArray("device\\size=2") << QByteArray("device\\1\\sub\\x=1\ndevice\\size=2") << false;
        QTest::addRow("entry of deeper keys only")
            << QByteArray("device\\size=2") << QByteArray("device\\3\\sub\\x=1\ndevice\\size=2") << false;
    }

    void canonical()
    {
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, to);
        QFETCH(bool, canonical);
        WorkDir dir;
        {
            // The inner block ends the life of this QSettings, whose destructor writes pending
            // changes to disk. Without it readIni() below could miss the list.
            QSettings settings(QStringLiteral("Doorlinx.ini"), QSettings::IniFormat);
            // The second device has awkward values on purpose: a comma, which makes QSettings
            // quote the name, port 0 and empty fields. Stored untouched, they must still count as
            // canonical.
            DeviceListStore::store(settings,
                                   {{"Front", "192.168.1.10", 5060, "1234", "2.01", "H1", "ID7"},
                                    {"Back, left", "10.0.0.1", 0, "FFFF", "", "", ""}},
                                   {}, key());
        }
        QByteArray text = dir.readIni();
        if (!from.isEmpty()) {
            // Guards the edit: if store() spelled a line differently, replace() would do nothing
            // and the row would test unchanged text.
            QVERIFY2(text.contains(from), text.constData());
            text.replace(from, to);
        }
        dir.writeIni(text);
        // Qt keeps the file it wrote, typed values and all, while size and time (in milliseconds) are
        // unchanged: the rewrite gets a later time so the text is what the next object reads.
        QFile written(QStringLiteral("Doorlinx.ini"));
        // The time can only be set on an open file, and ReadWrite opens it without emptying it.
        QVERIFY(written.open(QIODevice::ReadWrite));
        QVERIFY(written.setFileTime(QDateTime::currentDateTime().addSecs(2), QFileDevice::FileModificationTime));
        written.close();
        QSettings settings(QStringLiteral("Doorlinx.ini"), QSettings::IniFormat);
        QCOMPARE(DeviceListStore::load(settings, key()).canonical, canonical);
    }

    // A hand-written group keeps its spelling when a key of it is written: one group, never two.
    // Within a read pass too, which lists the file's top-level names once.
    void groupKeepsItsSpelling_data()
    {
        QTest::addColumn<QString>("group");
        QTest::addColumn<bool>("readPass");
        // Doubles the three spellings, once with and once without a read pass, which makes six
        // rows. addRow() takes a printf format, so the suffix tells the two sets apart in the
        // output.
        for (const bool pass : {false, true}) {
            const char *const mode = pass ? ", read pass" : "";
            QTest::addRow("lower case%s", mode) << "mainwindow" << pass;
            QTest::addRow("mixed case%s", mode) << "MAINwindow" << pass;
            QTest::addRow("as the program spells it%s", mode) << "MainWindow" << pass;
        }
    }

    void groupKeepsItsSpelling()
    {
        QFETCH(QString, group);
        QFETCH(bool, readPass);
        WorkDir dir;
        // The key "note" is not one the test writes, so it shows that other content of the group
        // survives.
        dir.writeIni("[" + group.toLatin1() + "]\nRelay1=Gate\nxpos=5\nypos=6\nnote=kept\n");
        {
            QSettings settings(QStringLiteral("Doorlinx.ini"), QSettings::IniFormat);
            // Made only when the row asks for it. It is declared after the settings it refers to
            // and so is destroyed before them.
            std::optional<Ini::ReadPass> pass;
            if (readPass)
                pass.emplace(settings);
            QCOMPARE(Ini::value(settings, Settings::relay1).toString(), QStringLiteral("Gate"));
            Ini::setValue(settings, Settings::relay1, QStringLiteral("Door"));
            Ini::setPosition(settings, Settings::mainWindowPosition, QPoint(40, 50));
            // Writes the changes to the file and reports success, so that the second QSettings
            // below reads them from there.
            QVERIFY(Ini::sync(settings));
        }
        QSettings settings(QStringLiteral("Doorlinx.ini"), QSettings::IniFormat);
        // A second group named MainWindow beside the hand-written one would show up here as an
        // extra entry.
        QCOMPARE(settings.childGroups(), QStringList{group});
        settings.beginGroup(group);
        // Relay1 from the file appears once, as relay1: the write replaced the old key and did not
        // add another beside it.
        QCOMPARE(settings.childKeys(), (QStringList{"note", "relay1", "xpos", "ypos"}));
        QCOMPARE(settings.value(QStringLiteral("relay1")).toString(), QStringLiteral("Door"));
        QCOMPARE(settings.value(QStringLiteral("xpos")).toInt(), 40);
        settings.endGroup();
        QCOMPARE(Ini::position(settings, Settings::mainWindowPosition), QPoint(40, 50));
    }

    // During a read pass the listed names follow every change: writes and removals through Ini, a
    // device list stored past it, and what another program wrote before a sync.
    void readPassFollowsChanges()
    {
        // All steps run on one QSettings within one read pass, so each builds on the names left by
        // the step before, and their order matters.
        WorkDir dir;
        dir.writeIni("[mainwindow]\nRelay1=Gate\n[Alerts]\nsound=1\n[devicelist]\ndevice\\1\\ip=10.0.0.9\n"
                     "device\\size=1\n");
        QSettings settings(QStringLiteral("Doorlinx.ini"), QSettings::IniFormat);
        const Ini::ReadPass pass(settings);
        QCOMPARE(Ini::value(settings, Settings::relay1).toString(), QStringLiteral("Gate"));
        // A name that is not in the file must give the default, here 7, also when the names come
        // from the list of the pass.
        QCOMPARE(Ini::value(settings, QStringLiteral("NoSuch/key"), 7).toInt(), 7);

        // A group and a top-level key that did not exist, found afterwards in another spelling.
        Ini::setValue(settings, QStringLiteral("NewGroup/Key"), 1);
        Ini::setValue(settings, QStringLiteral("Loose"), 2);
        QCOMPARE(Ini::value(settings, QStringLiteral("newgroup/key")).toInt(), 1);
        QCOMPARE(Ini::value(settings, QStringLiteral("LOOSE")).toInt(), 2);
        // The group exists as NewGroup by now, so a third spelling must write into it. The check
        // below finds one group, with the spelling used first.
        Ini::setValue(settings, QStringLiteral("NEWGROUP/key"), 3);
        QCOMPARE(settings.childGroups().filter(QStringLiteral("newgroup"), Qt::CaseInsensitive),
                 QStringList{"NewGroup"});

        // A removed group is gone from the list: the next write spells it anew.
        Ini::remove(settings, QStringLiteral("ALERTS"));
        // With the group removed, the value is the default 0 and not the 1 the file started with.
        QCOMPARE(Ini::value(settings, QStringLiteral("Alerts/sound"), 0).toInt(), 0);
        Ini::setValue(settings, QStringLiteral("ALERTS/sound"), 1);
        QCOMPARE(settings.childGroups().filter(QStringLiteral("alerts"), Qt::CaseInsensitive), QStringList{"ALERTS"});
        // So is a group whose last key was removed.
        Ini::remove(settings, QStringLiteral("newgroup/KEY"));
        QCOMPARE(Ini::groupSpellings(settings, QStringLiteral("NewGroup")), QStringList{});

        // The store writes past Ini: the old spelling of the group is not offered afterwards.
        const DeviceListStore::Loaded loaded = DeviceListStore::load(settings, key());
        QCOMPARE(loaded.groupSpellings, QStringList{"devicelist"});
        // Takes the spellings that load() found, so that the group under its old name is replaced
        // and not left beside DeviceList.
        DeviceListStore::store(settings, loaded.devices, loaded.groupSpellings, key());
        QCOMPARE(Ini::groupSpellings(settings, QStringLiteral("DEVICELIST")), QStringList{"DeviceList"});

        // Another program adds a group; the sync reads it, and the pass lists the names again.
        QVERIFY(Ini::sync(settings));
        // The file holds this object's own changes after the sync above, so the appended text adds
        // to them instead of undoing them.
        QByteArray text = dir.readIni();
        text.append("\n[Extra]\nK=v\n");
        dir.writeIni(text);
        QFile written(QStringLiteral("Doorlinx.ini"));
        QVERIFY(written.open(QIODevice::ReadWrite));
        // The later time makes the file look changed to QSettings even if the rewrite fell into
        // the same millisecond as its own last write.
        QVERIFY(written.setFileTime(QDateTime::currentDateTime().addSecs(2), QFileDevice::FileModificationTime));
        written.close();
        // Leaves a change of our own pending when the foreign group comes in. The sync has to
        // merge the two: Extra becomes readable and Loose is 4, not the earlier 2.
        Ini::setValue(settings, QStringLiteral("Loose"), 4);
        QVERIFY(Ini::sync(settings));
        QCOMPARE(Ini::value(settings, QStringLiteral("extra/k")).toString(), QStringLiteral("v"));
        QCOMPARE(Ini::value(settings, QStringLiteral("loose")).toInt(), 4);
    }

    // What is stored reads back the same, the passcode scrambled on disk, every old spelling gone.
    // A hand-edited list whose entries spell the array's name in more than one case: every key
    // counts, whatever its case, and storing the list back loses none of them.
    void arrayInMixedCase_data()
    {
        // Each row: the keys of the list as store() writes them, and how the hand edit spells them.
        QTest::addColumn<QList<QByteArrayList>>("respelled");
        // Only the array's name changes case here, for one key. The other keys of entry 1 keep
        // theirs, so a reader that went by the exact spelling would see two arrays.
        QTest::addRow("one key under another spelling")
            << QList<QByteArrayList>{{"device\\1\\name=", "Device\\1\\name="}};
        QTest::addRow("size line under another spelling") << QList<QByteArrayList>{{"device\\size=", "DEVICE\\size="}};
        // Mixes the case of the array's name and of the keys themselves, so that no two of the
        // altered lines share a spelling of both.
        QTest::addRow("every key in its own case")
            << QList<QByteArrayList>{{"device\\1\\name=", "DEVICE\\1\\Name="},
                                     {"device\\1\\ip=", "Device\\1\\IP="},
                                     {"device\\1\\authentication=", "device\\1\\AUTHENTICATION="},
                                     {"device\\size=", "dEvIcE\\size="}};
    }

    void arrayInMixedCase()
    {
        QFETCH(QList<QByteArrayList>, respelled);
        WorkDir dir;
        QByteArray ini = TestSupport::deviceListIni({{"Upper", "10.0.0.9", "5060", "1234"}});
        for (const QByteArrayList &pair : respelled) {
            // Makes sure that the line to respell is there; otherwise the replacement would do
            // nothing and the test would pass on an ordinary list.
            QVERIFY(ini.contains(pair.at(0)));
            ini.replace(pair.at(0), pair.at(1));
        }
        dir.writeIni(ini);
        QList<DeviceRecord> stored;
        {
            QSettings settings(QStringLiteral("Doorlinx.ini"), QSettings::IniFormat);
            // The size line and the entries must be matched across their spellings: the size 1
            // belongs to entry 1 even if one says DEVICE and the other device.
            QVERIFY(DeviceListStore::isIntact(settings));
            const DeviceListStore::Loaded loaded = DeviceListStore::load(settings, key());
            // One device and not several: keys under different spellings of the array's name
            // belong to the same entry by their number.
            QCOMPARE(loaded.devices.size(), 1);
            QCOMPARE(loaded.devices[0].name, QStringLiteral("Upper"));
            QCOMPARE(loaded.devices[0].ip, QStringLiteral("10.0.0.9"));
            QCOMPARE(loaded.devices[0].port, quint16(5060));
            QCOMPARE(loaded.devices[0].passcode, QStringLiteral("1234"));
            // Written back in the one spelling store() uses.
            QVERIFY(!loaded.canonical);
            DeviceListStore::store(settings, loaded.devices, loaded.groupSpellings, key());
            // Copied out of the block, as the loaded list ends with it and is needed for the
            // comparison after reading again.
            stored = loaded.devices;
        }
        QSettings settings(QStringLiteral("Doorlinx.ini"), QSettings::IniFormat);
        const DeviceListStore::Loaded again = DeviceListStore::load(settings, key());
        QCOMPARE(again.devices, stored);
        const QByteArray text = dir.readIni();
        QVERIFY2(text.contains("device\\1\\name=Upper\n") && text.contains("device\\size=1\n"), text.constData());
        QCOMPARE(text.count("evice\\"), text.count("device\\"));
    }

    // Replaces a list stored under another spelling by two new devices and reads them back through
    // a fresh QSettings.
    void storeRoundTrip()
    {
        WorkDir dir;
        dir.writeIni("[devicelist]\ndevice\\1\\ip=10.0.0.9\ndevice\\size=1\n");
        // The second device carries port 0 and empty texts, which must come back as they are and
        // not be dropped or filled in.
        const QList<DeviceRecord> devices{{"Front", "192.168.1.10", 5060, "1234", "2.01", "H1", "ID7"},
                                          {"Back", "10.0.0.1", 0, "FFFF", "", "", ""}};
        {
            QSettings settings(QStringLiteral("Doorlinx.ini"), QSettings::IniFormat);
            // load() is called only for the spellings here; store() needs them to clear the old
            // devicelist group.
            const QStringList spellings = DeviceListStore::load(settings, key()).groupSpellings;
            DeviceListStore::store(settings, devices, spellings, key());
        }
        QSettings settings(QStringLiteral("Doorlinx.ini"), QSettings::IniFormat);
        QCOMPARE(settings.childGroups(), QStringList{"DeviceList"});
        // The stored text must be what scramblePasscode() gives for this passcode, the device's
        // own address and the key. The address is part of the input, so an entry's passcode and
        // address belong together.
        QCOMPARE(settings.value(QStringLiteral("DeviceList/device/1/authentication")).toString(),
                 scramblePasscode(QStringLiteral("1234"), QStringLiteral("192.168.1.10"), key(), false));
        const DeviceListStore::Loaded again = DeviceListStore::load(settings, key());
        QCOMPARE(again.devices, devices);
        // Looks through the whole file, not just the authentication key, so the plain passcode may
        // not turn up under another key either.
        QVERIFY(!dir.readIni().contains("1234"));
    }
};

// Settings and files need no window, so a QCoreApplication is enough. The moc file follows because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(tst_Storage)
#include "tst_storage.moc"
