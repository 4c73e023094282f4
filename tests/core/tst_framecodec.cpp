/*
 * Checks the text frames of the door protocol against fixed strings: the hex fields and checksum
 * they are made of, the builders that put them together and the two parsers that take them apart.
 * Apart from commands(), a slot runs once per row of its _data partner, fetches the row's inputs
 * and expected values and compares. Rows that end in a literal checksum, such as 27 or 45, pin the
 * sum itself; rows made with sealed() let the code compute it and test the layout. The slots share
 * no state, so their order does not matter.
 */
#include "TestSupport.h"
#include "protocol/FrameCodec.h"

#include <QTest>

// Most slots are named after the free function they test. Inside the class that name finds the
// slot first, so the bodies call the function with a leading ::.
class tst_FrameCodec final : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs a slot with the one of the same name plus _data by name alone, so the two must
    // be renamed together.
    void checksum_data();
    void checksum();
    void ipToHex_data();
    void ipToHex();
    void hexField_data();
    void hexField();
    void parseStatusFrame_data();
    void parseStatusFrame();
    void builders_data();
    void builders();
    void parseClientFrame_data();
    void parseClientFrame();
    void commands();
    void replyAddress_data();
    void replyAddress();
};

void tst_FrameCodec::hexField_data()
{
    // A row value must have exactly the type of its column, hence the u suffix below: a plain 5 is
    // an int, and Qt Test stops on the mismatch.
    QTest::addColumn<uint>("value");
    QTest::addColumn<int>("digits");
    QTest::addColumn<bool>("upperCase");
    QTest::addColumn<QString>("text");
    QTest::newRow("leading zero") << 5u << 2 << true << "05";
    QTest::newRow("255") << 255u << 2 << true << "FF";
    QTest::newRow("lower case") << 0xABu << 2 << false << "ab";
    QTest::newRow("one digit") << 15u << 1 << true << "F";
    // The digit count is an exact width, not a minimum: 0x1FF would need three digits, so the
    // leading 1 goes and FF stays.
    QTest::newRow("high digits dropped") << 0x1FFu << 2 << true << "FF";
    QTest::newRow("eight digits") << 0xC0A80114u << 8 << true << "C0A80114";
}

void tst_FrameCodec::hexField()
{
    QFETCH(uint, value);
    QFETCH(int, digits);
    QFETCH(bool, upperCase);
    QFETCH(QString, text);
    QCOMPARE(::hexField(value, digits, upperCase), text);
}

void tst_FrameCodec::checksum_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::addRow("empty") << QString() << "00";
    // The sum of the character codes modulo 256: 97 + 98 + 99 = 294 = 0x126, of which 26 is kept.
    QTest::addRow("abc") << "abc"
                         << "26";
    // 3 * 100 = 300 = 0x12C, which leaves 2C.
    QTest::addRow("sum 300 wraps") << "ddd"
                                   << "2C";
    QTest::addRow("single digit gets a leading zero") << QString(QChar(5)) << "05";
    QTest::addRow("command frame r2000") << "KSRCMDC0A8011405FFFFr2000"
                                         << "27";
    QTest::addRow("door opener remote frame") << "KSREMC0A8011406102FFFF"
                                              << "45";
    // The padding counts as well: the 11 written characters add up to 594 and the 19 spaces to
    // 608, together 1202 = 4 * 256 + 178, and 178 is B2.
    QTest::addRow("status frame V2.10") << QStringLiteral("07#0A@V2.10") + QString(19, QLatin1Char(' ')) << "B2";
    QTest::addRow("Latin-1 counts its 8-bit code") << QString(QChar(0xE9)) << "E9";
    // Characters without a Latin-1 code add nothing, so the a alone gives 61. Taking the low byte
    // of 0x263A instead would add 3A and give 9B.
    QTest::addRow("outside Latin-1 counts 0") << QStringLiteral("a") + QChar(0x263A) + QChar(0x100) << "61";
}

void tst_FrameCodec::checksum()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(::checksum(text), expected);
    // checksumValue() must already be reduced to one byte: an unreduced 0x12C for the ddd row
    // would print three digits here and fail.
    QCOMPARE(QString::number(checksumValue(text), 16).rightJustified(2, QLatin1Char('0')).toUpper(), expected);
    QVERIFY(checksumMatches(text, expected));
    // Compared as text: lower-case digits of the same value do not match.
    if (expected != expected.toLower())
        QVERIFY(!checksumMatches(text, expected.toLower()));
    // Length counts too: where 2C is expected, neither 2 nor 2C0 may match.
    QVERIFY(!checksumMatches(text, expected.left(1)));
    QVERIFY(!checksumMatches(text, QString(expected + QLatin1Char('0'))));
}

void tst_FrameCodec::ipToHex_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("expected");

    QTest::addRow("worked example") << "192.168.1.20"
                                    << "C0A80114";
    QTest::addRow("leading zeros kept") << "10.0.0.1"
                                        << "0A000001";
    QTest::addRow("all 255") << "255.255.255.255"
                             << "FFFFFFFF";
    QTest::addRow("loopback") << "127.0.0.1"
                              << "7F000001";
    // Parts are read as decimal whatever zeros lead them, never as octal.
    QTest::addRow("zero padded decimal") << "192.168.001.005"
                                         << "C0A80105";
    // There is no error result: missing parts are filled with 00, so eight digits come back even
    // for empty text.
    QTest::addRow("empty text") << QString() << "00000000";
    QTest::addRow("three parts") << "1.2.3"
                                 << "01020300";
    // An empty part holds its place as 00. Skipping it would move 3 and 4 to the left and give
    // 01030400.
    QTest::addRow("empty parts kept") << "1..3.4"
                                      << "01000304";
    // A part that is not plain decimal becomes 0 as a whole: 0x10 does not count as 16, nor -1 as
    // FF.
    QTest::addRow("not decimal counts 0") << "a.0x10.-1.4"
                                          << "00000004";
    QTest::addRow("extra parts ignored") << "1.2.3.4.5"
                                         << "01020304";
}

void tst_FrameCodec::ipToHex()
{
    QFETCH(QString, address);
    QFETCH(QString, expected);
    QCOMPARE(::ipToHex(address), expected);
}

namespace {
// A status frame from its 30 characters, with the right checksum appended.
QString sealed(const QString &body)
{
    // Follows the code under test, so a wrong sum would go unnoticed in the rows that use this;
    // the literal checksums elsewhere catch it.
    return body + checksum(body);
}
} // namespace

void tst_FrameCodec::parseStatusFrame_data()
{
    QTest::addColumn<QString>("frame");
    QTest::addColumn<int>("check");
    QTest::addColumn<int>("seqNr");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("parameter");

    // The parameter field is 24 characters wide. V2.10 takes 5 of them, which leaves 19 spaces,
    // and 2 + 1 + 2 + 1 + 24 makes the 30 characters before the checksum.
    const QString pad = QString(19, QLatin1Char(' '));
    QTest::addRow("valid") << sealed("07#0A@V2.10" + pad) << int(StatusFrameFields::Valid) << 7 << 0x0A
                           << "V2.10" + pad;
    // The builder pads the 13 characters to 24, and the parser hands the padding back untrimmed.
    QTest::addRow("as the builder makes it")
        << statusFrame(0xFE, "1E", "C0A80114r2000") << int(StatusFrameFields::Valid) << 0xFE << 0x1E
        << QString("C0A80114r2000").leftJustified(24);
    // A bad sequence number does not make the frame malformed: it reads as 0 and the rest is still
    // delivered.
    QTest::addRow("non-hex sequence reads 0")
        << sealed("zz#4C@1" + QString(23, QLatin1Char(' '))) << int(StatusFrameFields::Valid) << 0 << 0x4C
        << "1" + QString(23, QLatin1Char(' '));
    // A status frame has exactly 32 characters; this row has 31 and the next one 33.
    QTest::addRow("one short") << sealed("07#0A@V2.10" + pad).chopped(1) << int(StatusFrameFields::Malformed) << 0 << 0
                               << QString();
    QTest::addRow("one long") << sealed("07#0A@V2.10" + pad) + "0" << int(StatusFrameFields::Malformed) << 0 << 0
                              << QString();
    // The checksum fits the altered text, so the missing separator alone makes the frame
    // malformed.
    QTest::addRow("no #") << sealed("07-0A@V2.10" + pad) << int(StatusFrameFields::Malformed) << 0 << 0 << QString();
    QTest::addRow("no @") << sealed("07#0A-V2.10" + pad) << int(StatusFrameFields::Malformed) << 0 << 0 << QString();
    QTest::addRow("empty") << QString() << int(StatusFrameFields::Malformed) << 0 << 0 << QString();
    // The right sum is B2. With a wrong one the numbers stay 0 and the parameter empty, though the
    // layout is good.
    QTest::addRow("wrong checksum") << "07#0A@V2.10" + pad + "B3" << int(StatusFrameFields::ChecksumError) << 0 << 0
                                    << QString();
    QTest::addRow("lower-case checksum") << sealed("07#0A@" + QString(24, QLatin1Char('z'))).toLower()
                                         << int(StatusFrameFields::ChecksumError) << 0 << 0 << QString();
}

void tst_FrameCodec::parseStatusFrame()
{
    QFETCH(QString, frame);
    QFETCH(int, check);
    QFETCH(int, seqNr);
    QFETCH(int, code);
    QFETCH(QString, parameter);
    const StatusFrameFields fields = ::parseStatusFrame(frame);
    QCOMPARE(int(fields.check), check);
    QCOMPARE(fields.seqNr, seqNr);
    QCOMPARE(fields.code, code);
    QCOMPARE(fields.parameter.toString(), parameter);
    // The code also comes as text, characters 3 and 4 of the frame: 07#0A@ gives 0A.
    if (fields.check == StatusFrameFields::Valid)
        QCOMPARE(fields.codeText.toString(), frame.mid(3, 2));
}

void tst_FrameCodec::builders_data()
{
    QTest::addColumn<QString>("frame");
    QTest::addColumn<QString>("expected");
    // The builders run here, while the rows are made; builders() just compares. The layout is
    // prefix 6, address 8, sequence 2, passcode 4, command 5 and checksum 2, 27 characters in all.
    QTest::addRow("command") << commandFrame(u"C0A80114", 5, u"FFFF", u"r2000") << "KSRCMDC0A8011405FFFFr200027";
    // The last argument changes the case of the sequence digits alone: passcode, command and
    // checksum keep theirs.
    QTest::addRow("command, lower-case sequence")
        << commandFrame(u"C0A80114", 0xAB, u"FFFF", u"a0FFC", false) << sealed("KSRCMDC0A80114abFFFFa0FFC");
    QTest::addRow("sequence wraps to two digits")
        << commandFrame(u"C0A80114", 0x1FF, u"FFFF", u"r2000") << sealed("KSRCMDC0A80114FFFFFFr2000");
    // In a remote frame the payload stands before the passcode, the reverse of a command frame.
    QTest::addRow("remote") << remoteFrame(u"C0A80114", 6, u"102", u"FFFF") << "KSREMC0A8011406102FFFF45";
    QTest::addRow("remote, relay for 30 s")
        << remoteFrame(u"7F000001", 0, u"11E", u"AB12") << sealed("KSREM7F0000010011EAB12");
}

void tst_FrameCodec::builders()
{
    QFETCH(QString, frame);
    QFETCH(QString, expected);
    QCOMPARE(frame, expected);
}

void tst_FrameCodec::parseClientFrame_data()
{
    QTest::addColumn<QString>("frame");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("checksumOk");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("passcode");
    QTest::addColumn<QString>("body");

    QTest::addRow("command") << "KSRCMDC0A8011405FFFFr200027" << int(ClientFrameFields::Command) << true << "C0A80114"
                             << "FFFF"
                             << "r2000";
    // The fixed parts take 5 + 8 + 2 + 4 + 2 = 21 characters, so the payload is whatever exceeds
    // that: 24 - 21 = 3 here, and 1 in the next row.
    QTest::addRow("remote") << "KSREMC0A8011406102FFFF45" << int(ClientFrameFields::Remote) << true << "C0A80114"
                            << "FFFF"
                            << "102";
    QTest::addRow("remote, one payload character")
        << sealed("KSREMC0A80114061FFFF") << int(ClientFrameFields::Remote) << true << "C0A80114"
        << "FFFF"
        << "1";
    // A wrong checksum does not hide the frame: kind and fields are filled in as usual, and
    // checksumOk alone tells the caller.
    QTest::addRow("command, bad checksum")
        << "KSRCMDC0A8011405FFFFr200028" << int(ClientFrameFields::Command) << false << "C0A80114"
        << "FFFF"
        << "r2000";
    // 28 characters instead of 27. Unlike the payload of a remote frame, the command has a fixed
    // length.
    QTest::addRow("command one long") << sealed("KSRCMDC0A8011405FFFFr20000") << int(ClientFrameFields::None) << false
                                      << QString() << QString() << QString();
    // 21 characters leave nothing for a payload, and an empty one is not accepted.
    QTest::addRow("remote without payload") << sealed("KSREMC0A8011406FFFF") << int(ClientFrameFields::None) << false
                                            << QString() << QString() << QString();
    QTest::addRow("prefix only") << "KSREM" << int(ClientFrameFields::None) << false << QString() << QString()
                                 << QString();
    QTest::addRow("status frame") << statusFrame(1, "0A", QString()) << int(ClientFrameFields::None) << false
                                  << QString() << QString() << QString();
}

void tst_FrameCodec::parseClientFrame()
{
    QFETCH(QString, frame);
    QFETCH(int, kind);
    QFETCH(bool, checksumOk);
    QFETCH(QString, address);
    QFETCH(QString, passcode);
    QFETCH(QString, body);
    const ClientFrameFields fields = ::parseClientFrame(frame);
    QCOMPARE(int(fields.kind), kind);
    QCOMPARE(fields.checksumOk, checksumOk);
    QCOMPARE(fields.address.toString(), address);
    QCOMPARE(fields.passcode.toString(), passcode);
    QCOMPARE(fields.body.toString(), body);
}

void tst_FrameCodec::commands()
{
    QCOMPARE(Command::acceptCall(), QStringLiteral("r2000"));
    QCOMPARE(Command::endCall(), QStringLiteral("r3000"));
    QCOMPARE(Command::openDoor(), QStringLiteral("102"));
    QCOMPARE(Command::callIndex(1), QStringLiteral("r1010"));
    // The index goes in as two hex digits between r1 and 0: 116 is 0x74, which gives r1740.
    QCOMPARE(Command::callIndex(116), QStringLiteral("r1740"));
    QCOMPARE(Command::identifyType(), QStringLiteral("a0FFC"));
    QCOMPARE(Command::identifyPcb(), QStringLiteral("a0FFB"));
    QVERIFY(Command::isRemote(Command::openDoor()));
    QVERIFY(!Command::isRemote(Command::acceptCall()));
    // Starting with 102 is not enough to count as a remote command.
    QVERIFY(!Command::isRemote(u"1020"));
}

void tst_FrameCodec::replyAddress_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("reply");
    // Written as replies name the sender: kept.
    QTest::newRow("plain") << "127.77.0.2"
                           << "127.77.0.2";
    QTest::newRow("zeros and limits") << "0.0.0.255"
                                      << "0.0.0.255";
    // Leading zeros are dropped, whatever their count.
    QTest::newRow("leading zeros") << "127.000.0.01"
                                   << "127.0.0.1";
    QTest::newRow("one zero-padded octet") << "10.1.1.007"
                                           << "10.1.1.7";
    // Anything that is not four octets stays as typed.
    QTest::newRow("too large") << "10.1.1.256"
                               << "10.1.1.256";
    // The value 255 would fit, but an octet has at most three digits.
    QTest::newRow("four digits") << "10.1.1.0255"
                                 << "10.1.1.0255";
    QTest::newRow("three parts") << "10.1.1"
                                 << "10.1.1";
    QTest::newRow("five parts") << "10.1.1.1.1"
                                << "10.1.1.1.1";
    // All or nothing: the 01 keeps its zero because the address as a whole does not qualify.
    // ipToHex() is more lenient and takes such text apart anyway.
    QTest::newRow("trailing dot") << "10.1.1.01."
                                  << "10.1.1.01.";
    QTest::newRow("empty part") << "10..1.01"
                                << "10..1.01";
    QTest::newRow("letters") << "10.1.1.0x1"
                             << "10.1.1.0x1";
    QTest::newRow("host name") << "door.local"
                               << "door.local";
    QTest::newRow("empty") << ""
                           << "";
}

void tst_FrameCodec::replyAddress()
{
    QFETCH(QString, address);
    QFETCH(QString, reply);
    QCOMPARE(::replyAddress(address), reply);
}

// Runs on a QCoreApplication, so no display is needed. The moc output is included below because
// the Q_OBJECT class is defined in this .cpp.
QTEST_GUILESS_MAIN(tst_FrameCodec)
#include "tst_framecodec.moc"
