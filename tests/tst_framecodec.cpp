/*
 * Pins the text that hexField, checksum and ipToHex produce, using tables of inputs and expected
 * results. Qt Test pairs a slot with the one of the same name ending in _data: the latter fills
 * the table, then the former runs once per row and reads it with QFETCH. Column names and types
 * must therefore match the QFETCH lines of the partner slot. No state passes between rows.
 */
#include "TestSupport.h"
#include "protocol/FrameCodec.h"

#include <QTest>

class tst_FrameCodec final : public QObject
{
    Q_OBJECT

private slots:
    void checksum_data();
    void checksum();
    void ipToHex_data();
    void ipToHex();
    void hexField_data();
    void hexField();
};

void tst_FrameCodec::hexField_data()
{
    QTest::addColumn<uint>("value");
    QTest::addColumn<int>("digits");
    QTest::addColumn<bool>("upperCase");
    QTest::addColumn<QString>("text");
    QTest::newRow("leading zero") << 5u << 2 << true << "05";
    QTest::newRow("255") << 255u << 2 << true << "FF";
    QTest::newRow("lower case") << 0xABu << 2 << false << "ab";
    QTest::newRow("one digit") << 15u << 1 << true << "F";
    // 0x1FF needs nine bits; two digits hold the low eight, so the leading 1 is lost instead of
    // widening the field.
    QTest::newRow("high digits dropped") << 0x1FFu << 2 << true << "FF";
    QTest::newRow("eight digits") << 0xC0A80114u << 8 << true << "C0A80114";
}

void tst_FrameCodec::hexField()
{
    QFETCH(uint, value);
    QFETCH(int, digits);
    QFETCH(bool, upperCase);
    QFETCH(QString, text);
    // Without the :: the name would find this slot, which takes no arguments, and the call would
    // not compile.
    QCOMPARE(::hexField(value, digits, upperCase), text);
}

void tst_FrameCodec::checksum_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::addRow("empty") << QString() << "00";
    QTest::addRow("abc") << "abc"
                         << "26";
    // Three times 100 is 300, or 0x12C; the sum is kept modulo 256, which leaves 2C.
    QTest::addRow("sum 300 wraps") << "ddd"
                                   << "2C";
    QTest::addRow("single digit gets a leading zero") << QString(QChar(5)) << "05";
    QTest::addRow("command frame r2000") << "KSRCMDC0A8011405FFFFr2000"
                                         << "27";
    QTest::addRow("door opener remote frame") << "KSREMC0A8011406102FFFF"
                                              << "45";
    QTest::addRow("status frame V2.10") << QStringLiteral("07#0A@V2.10") + QString(19, QLatin1Char(' ')) << "B2";
    QTest::addRow("Latin-1 counts its 8-bit code") << QString(QChar(0xE9)) << "E9";
    // The letter alone gives 61. Adding the low bytes of the other two, 3A and 00, would give 9B.
    QTest::addRow("outside Latin-1 counts 0") << QStringLiteral("a") + QChar(0x263A) + QChar(0x100) << "61";
}

void tst_FrameCodec::checksum()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(::checksum(text), expected);
    // rightJustified pads but does not cut, so an unreduced 300 would show here as 12C:
    // checksumValue must already be below 256.
    QCOMPARE(QString::number(checksumValue(text), 16).rightJustified(2, QLatin1Char('0')).toUpper(), expected);
    QVERIFY(checksumMatches(text, expected));
    // Compared as text: lower-case digits of the same value do not match.
    if (expected != expected.toLower())
        QVERIFY(!checksumMatches(text, expected.toLower()));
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
    QTest::addRow("zero padded decimal") << "192.168.001.005"
                                         << "C0A80105";
    QTest::addRow("empty text") << QString() << "00000000";
    // The missing fourth part becomes 00 at the end; inet_aton would read this text as 1.2.0.3.
    QTest::addRow("three parts") << "1.2.3"
                                 << "01020300";
    // The empty part holds its place as 00; skipping it would give 01030400.
    QTest::addRow("empty parts kept") << "1..3.4"
                                      << "01000304";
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

QTEST_GUILESS_MAIN(tst_FrameCodec)
#include "tst_framecodec.moc"
