/*
 * Checks dialogPosition, which turns an opener rectangle, a dialog size, a screen area and a
 * horizontal shift into the top-left corner of the dialog. The table feeds position() one row at a
 * time. The expected points follow one order of steps: take the base position of the variant, add
 * the shift, then pull the result back at the edges of the area. One group of rows uses an area
 * that does not start at the origin.
 */
#include "admin/DialogPlacement.h"

#include <QTest>

// Needed for Placement to serve as a column type, since Qt Test stores row values through the
// meta-type system.
Q_DECLARE_METATYPE(Placement)

class tst_Placement final : public QObject
{
    Q_OBJECT

private slots:
    void position_data();
    void position();
};

void tst_Placement::position_data()
{
    QTest::addColumn<Placement>("variant");
    QTest::addColumn<QRect>("opener");
    QTest::addColumn<QSize>("dialog");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<int>("shift");
    QTest::addColumn<QPoint>("expected");

    const QRect screen(0, 0, 1920, 1040);
    const auto centred = Placement::CentredUpperQuarter;
    const auto left = Placement::LeftVerticallyCentred;
    const auto topLeft = Placement::TopLeft;

    // x is 100 + (600 - 200) / 2 = 300; y is the opener's top plus a quarter of its height, 100 +
    // 400 / 4 = 200.
    QTest::addRow("centred") << centred << QRect(100, 100, 600, 400) << QSize(200, 100) << screen << 0
                             << QPoint(300, 200);
    // 301 halves to 150 and 403 quarters to 100, both fractions dropped, giving 10 + 150 and 20 +
    // 100.
    QTest::addRow("centred, odd sizes truncate")
        << centred << QRect(10, 20, 501, 403) << QSize(200, 100) << screen << 0 << QPoint(160, 120);
    // (201 - 300) / 2 is -49 toward zero, not -50.
    QTest::addRow("centred, dialog wider than opener")
        << centred << QRect(100, 50, 201, 300) << QSize(300, 100) << screen << 0 << QPoint(51, 125);
    QTest::addRow("centred, opener off left")
        << centred << QRect(-500, 100, 600, 400) << QSize(400, 100) << screen << 0 << QPoint(0, 200);
    // The base x of 1900 would end the dialog at 2100, past 1920, so it moves to 1920 - 200 - 8 =
    // 1712.
    QTest::addRow("centred, opener off right, 8 px margin")
        << centred << QRect(1700, 100, 600, 400) << QSize(200, 100) << screen << 0 << QPoint(1712, 200);
    // 1720 + 200 is exactly 1920 and counts as fitting, so the 8 px apply once the edge is
    // crossed, not before. QRect::right() is 1919 here, one less than the edge this row needs.
    QTest::addRow("centred, flush with right edge stays")
        << centred << QRect(1520, 0, 600, 400) << QSize(200, 100) << screen << 0 << QPoint(1720, 100);
    QTest::addRow("centred, opener off top")
        << centred << QRect(100, -300, 600, 400) << QSize(200, 100) << screen << 0 << QPoint(300, 0);
    // The base y of 1000 would end at 1100; the bottom clamp has no margin, so y is 1040 - 100 =
    // 940.
    QTest::addRow("centred, opener off bottom, flush")
        << centred << QRect(100, 900, 600, 400) << QSize(200, 100) << screen << 0 << QPoint(300, 940);
    QTest::addRow("centred, second screen, left of it") << centred << QRect(1800, 0, 400, 300) << QSize(200, 100)
                                                        << QRect(1920, 30, 1280, 994) << 0 << QPoint(1920, 75);
    // The right edge includes the area's origin: 1920 + 1280 = 3200, and 3200 - 200 - 8 = 2992.
    // Using the width alone would put the dialog on the first screen.
    QTest::addRow("centred, second screen, right of it") << centred << QRect(3100, 500, 400, 300) << QSize(200, 100)
                                                         << QRect(1920, 30, 1280, 994) << 0 << QPoint(2992, 575);
    QTest::addRow("centred, second screen, above it") << centred << QRect(2000, -200, 400, 300) << QSize(200, 100)
                                                      << QRect(1920, 30, 1280, 994) << 0 << QPoint(2100, 30);
    // The right clamp may push a dialog wider than the screen past the left edge; the rule checks once.
    QTest::addRow("centred, dialog wider than screen")
        << centred << QRect(100, 0, 2200, 400) << QSize(2000, 100) << screen << 0 << QPoint(-88, 100);

    QTest::addRow("left") << left << QRect(100, 100, 600, 400) << QSize(200, 100) << screen << 0 << QPoint(100, 250);
    QTest::addRow("left, odd height truncates")
        << left << QRect(100, 100, 600, 400) << QSize(200, 101) << screen << 0 << QPoint(100, 249);
    // (200 - 301) / 2 is -50 toward zero, so the dialog starts 50 px above the opener's top.
    QTest::addRow("left, dialog taller than opener")
        << left << QRect(100, 100, 600, 200) << QSize(200, 301) << screen << 0 << QPoint(100, 50);
    QTest::addRow("left, opener off left")
        << left << QRect(-40, 100, 600, 400) << QSize(200, 100) << screen << 0 << QPoint(0, 250);
    QTest::addRow("left, opener off right")
        << left << QRect(1800, 100, 600, 400) << QSize(200, 100) << screen << 0 << QPoint(1712, 250);
    QTest::addRow("left, opener off top")
        << left << QRect(100, -400, 600, 400) << QSize(200, 100) << screen << 0 << QPoint(100, 0);
    QTest::addRow("left, opener off bottom")
        << left << QRect(0, 900, 600, 400) << QSize(200, 100) << screen << 0 << QPoint(0, 940);

    QTest::addRow("top-left") << topLeft << QRect(100, 100, 600, 400) << QSize(200, 100) << screen << 0
                              << QPoint(100, 100);
    QTest::addRow("top-left, off left and top")
        << topLeft << QRect(-50, -20, 600, 400) << QSize(200, 100) << screen << 0 << QPoint(0, 0);
    QTest::addRow("top-left, off right and bottom")
        << topLeft << QRect(1800, 1000, 600, 400) << QSize(200, 100) << screen << 0 << QPoint(1712, 940);

    QTest::addRow("index error box, shifted 4 left")
        << centred << QRect(100, 100, 600, 400) << QSize(200, 100) << screen << -4 << QPoint(296, 200);
    // The base x is -100 + 100 = 0; the shift takes it to -4 and the left clamp returns it to 0.
    // Shifting last would leave -4.
    QTest::addRow("index error box, shift then left clamp")
        << centred << QRect(-100, 0, 400, 400) << QSize(200, 100) << screen << -4 << QPoint(0, 100);
    // 1724 would pass the right edge; shifted to 1720 it fits, so the shift comes before the clamp.
    QTest::addRow("index error box, shift before right clamp")
        << centred << QRect(1524, 0, 600, 400) << QSize(200, 100) << screen << -4 << QPoint(1720, 100);
}

void tst_Placement::position()
{
    QFETCH(Placement, variant);
    QFETCH(QRect, opener);
    QFETCH(QSize, dialog);
    QFETCH(QRect, available);
    QFETCH(int, shift);
    QFETCH(QPoint, expected);
    QCOMPARE(dialogPosition(variant, opener, dialog, available, shift), expected);
}

QTEST_GUILESS_MAIN(tst_Placement)
#include "tst_placement.moc"
