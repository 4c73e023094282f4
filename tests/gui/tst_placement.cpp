#include "base/WindowPlacement.h"
#include "widgets/DialogPlacement.h"

#include <QTest>

// Lets QVariant carry a Placement, which addColumn and QFETCH rely on; it has to stand at global
// scope, ahead of their use.
Q_DECLARE_METATYPE(Placement)

class tst_Placement final : public QObject
{
    Q_OBJECT

private slots:
    void position_data();
    void position();
    void beforeFraming_data();
    void beforeFraming();
    void besideMainWindow_data();
    void besideMainWindow();
    void onScreen_data();
    void onScreen();
};

void tst_Placement::position_data()
{
    // The names given here are looked up as text by QFETCH, so they and their types must match the
    // variables in position().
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

    // Horizontally the dialog is centred on the opener, 100 + (600 - 200) / 2 = 300. Vertically
    // its top lies a quarter of the opener's height down, 100 + 400 / 4 = 200; the dialog's own
    // height plays no part in that.
    QTest::addRow("centred") << centred << QRect(100, 100, 600, 400) << QSize(200, 100) << screen << 0
                             << QPoint(300, 200);
    QTest::addRow("centred, odd sizes truncate")
        << centred << QRect(10, 20, 501, 403) << QSize(200, 100) << screen << 0 << QPoint(160, 120);
    // (201 - 300) / 2 is -49 toward zero, not -50.
    QTest::addRow("centred, dialog wider than opener")
        << centred << QRect(100, 50, 201, 300) << QSize(300, 100) << screen << 0 << QPoint(51, 125);
    QTest::addRow("centred, opener off left")
        << centred << QRect(-500, 100, 600, 400) << QSize(400, 100) << screen << 0 << QPoint(0, 200);
    // x would be 1900 and the dialog would end at 2100, past 1920, so it moves to 1920 - 200 - 8 =
    // 1712. The margin applies only once the edge is crossed: the next row ends exactly at 1920
    // and stays.
    QTest::addRow("centred, opener off right, 8 px margin")
        << centred << QRect(1700, 100, 600, 400) << QSize(200, 100) << screen << 0 << QPoint(1712, 200);
    QTest::addRow("centred, flush with right edge stays")
        << centred << QRect(1520, 0, 600, 400) << QSize(200, 100) << screen << 0 << QPoint(1720, 100);
    QTest::addRow("centred, opener off top")
        << centred << QRect(100, -300, 600, 400) << QSize(200, 100) << screen << 0 << QPoint(300, 0);
    // The bottom clamp has no margin: 1040 - 100 = 940.
    QTest::addRow("centred, opener off bottom, flush")
        << centred << QRect(100, 900, 600, 400) << QSize(200, 100) << screen << 0 << QPoint(300, 940);
    // The limits come from the available area's own origin, not from zero: 1900 is raised to 1920
    // here, and two rows on, y = -125 is raised to 30.
    QTest::addRow("centred, second screen, left of it") << centred << QRect(1800, 0, 400, 300) << QSize(200, 100)
                                                        << QRect(1920, 30, 1280, 994) << 0 << QPoint(1920, 75);
    // The right edge is 1920 + 1280 = 3200, so the clamp gives 3200 - 200 - 8 = 2992.
    QTest::addRow("centred, second screen, right of it") << centred << QRect(3100, 500, 400, 300) << QSize(200, 100)
                                                         << QRect(1920, 30, 1280, 994) << 0 << QPoint(2992, 575);
    QTest::addRow("centred, second screen, above it") << centred << QRect(2000, -200, 400, 300) << QSize(200, 100)
                                                      << QRect(1920, 30, 1280, 994) << 0 << QPoint(2100, 30);
    // The right clamp may push a dialog wider than the screen past the left edge; the rule checks once.
    QTest::addRow("centred, dialog wider than screen")
        << centred << QRect(100, 0, 2200, 400) << QSize(2000, 100) << screen << 0 << QPoint(-88, 100);

    // x is the opener's left edge; y centres on the full height, 100 + (400 - 100) / 2 = 250,
    // unlike the quarter used above.
    QTest::addRow("left") << left << QRect(100, 100, 600, 400) << QSize(200, 100) << screen << 0 << QPoint(100, 250);
    QTest::addRow("left, odd height truncates")
        << left << QRect(100, 100, 600, 400) << QSize(200, 101) << screen << 0 << QPoint(100, 249);
    // (200 - 301) / 2 truncates to -50, so the dialog starts above its opener at 50, which is
    // still on the screen.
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
    // Both axes clamp independently, with the 8 px margin on the right and none at the bottom.
    QTest::addRow("top-left, off right and bottom")
        << topLeft << QRect(1800, 1000, 600, 400) << QSize(200, 100) << screen << 0 << QPoint(1712, 940);

    QTest::addRow("index error box, shifted 4 left")
        << centred << QRect(100, 100, 600, 400) << QSize(200, 100) << screen << -4 << QPoint(296, 200);
    // Centring gives 0 and the shift gives -4, which the left clamp brings back to 0; shifting
    // last would leave the dialog off the screen.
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

// Placed before the window manager has framed it (openbox: 1 px sides, 20 px title bar, 5 px bottom),
// a dialog lands where the rule puts its frame: its size counts the frame the opener has, and a dialog
// already shown is moved by its inside.
void tst_Placement::beforeFraming_data()
{
    QTest::addColumn<int>("variant");
    QTest::addColumn<QMargins>("margins");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QPoint>("expected");
    const QMargins openbox(1, 20, 1, 5);
    // Opener frame 200,150 403x591; dialog inside 500x82 (frame 502x107).
    const int centred = int(Placement::CentredUpperQuarter);
    const int left = int(Placement::LeftVerticallyCentred);
    // 200 + (403 - 502) / 2, truncated toward zero.
    QTest::addRow("framed already") << centred << openbox << true << QPoint(151, 297);
    QTest::addRow("never shown: moved by its frame") << centred << QMargins() << false << QPoint(151, 297);
    QTest::addRow("shown, not framed: by its inside (message box)")
        << centred << QMargins() << true << QPoint(152, 317);
    // (591 - 107) / 2 = 242 below the opener's top, not (591 - 82) / 2 = 254.
    QTest::addRow("vertically centred, frame counted (Add Device)") << left << QMargins() << false << QPoint(200, 392);
}

void tst_Placement::beforeFraming()
{
    QFETCH(int, variant);
    QFETCH(QMargins, margins);
    QFETCH(bool, shown);
    QFETCH(QPoint, expected);
    const QRect screen(0, 0, 1920, 1080);
    const QPoint moved = dialogMovePosition(Placement(variant), QRect(200, 150, 403, 591), QSize(500, 82), margins,
                                            QMargins(1, 20, 1, 5), shown, screen);
    QCOMPARE(moved, expected);
}

// A secondary window without a stored position, beside the main window of frame `main`.
void tst_Placement::besideMainWindow_data()
{
    QTest::addColumn<QRect>("main");
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QPoint>("expected");

    const QRect fullHd(0, 0, 1920, 1040);
    const QRect laptop(0, 0, 1366, 728);
    const QRect small(0, 0, 1024, 740);
    // At 1003 wide, this window fits right of a 303 wide main window on the laptop area only while
    // the main window's x is at most 60.
    const QSize status(1003, 600);
    const QSize advanced(303, 390);

    QTest::addRow("main at 0,0: right of it") << QRect(0, 0, 303, 600) << status << fullHd << QPoint(303, 0);
    QTest::addRow("main in the middle: right, level tops")
        << QRect(500, 200, 303, 600) << advanced << fullHd << QPoint(803, 200);
    QTest::addRow("no room on the right: left of it")
        << QRect(1300, 100, 303, 600) << status << fullHd << QPoint(297, 100);
    // 614 + 303 = 917, and 917 + 1003 = 1920: ending exactly on the edge counts as fitting.
    QTest::addRow("just fits on the right") << QRect(614, 0, 303, 600) << status << fullHd << QPoint(917, 0);
    // There are 1002 px free on the right and 615 on the left, so neither side fits. The roomier
    // side wins and x drops from 918 to 917, overlapping the main window by one pixel.
    QTest::addRow("one pixel short on both sides: right, pulled in by that pixel")
        << QRect(615, 0, 303, 600) << status << fullHd << QPoint(917, 0);
    // The odd width of 2405 leaves 1002 px on the right, while the 1100 on the left are enough:
    // 1100 - 1003 = 97. A side that fits beats overlapping by a pixel.
    QTest::addRow("one pixel short on the right, room on the left: left")
        << QRect(1100, 0, 303, 600) << status << QRect(0, 0, 2405, 1040) << QPoint(97, 0);
    QTest::addRow("laptop, main on the left: right") << QRect(0, 0, 303, 600) << status << laptop << QPoint(303, 0);
    // 763 px on the right against 300 on the left: x starts at 603 and is pulled in to 1366 - 1003
    // = 363.
    QTest::addRow("laptop, main in the middle: neither side, more room right, pulled in")
        << QRect(300, 0, 303, 600) << status << laptop << QPoint(363, 0);
    QTest::addRow("small screen, main on the right: left")
        << QRect(700, 50, 303, 600) << advanced << small << QPoint(397, 50);
    // Tops are level until the window would pass the bottom: 700 + 390 exceeds 1040, so y becomes
    // 1040 - 390 = 650.
    QTest::addRow("main low on the screen: bottom edge kept")
        << QRect(0, 700, 303, 600) << advanced << fullHd << QPoint(303, 650);
    QTest::addRow("main above the area: top edge kept")
        << QRect(0, -50, 303, 600) << advanced << fullHd << QPoint(303, 0);
    // Fitting the right and bottom edges alone would give negative coordinates, so the top-left
    // limit has the last word and the title bar stays reachable.
    QTest::addRow("window larger than the area: its top-left corner")
        << QRect(10, 10, 303, 600) << QSize(1500, 900) << small << QPoint(0, 0);
    QTest::addRow("second screen on the right, with a panel")
        << QRect(2000, 130, 303, 600) << status << QRect(1920, 30, 1920, 1050) << QPoint(2303, 130);
    QTest::addRow("second screen, main at its right edge: left")
        << QRect(3500, 130, 303, 600) << status << QRect(1920, 30, 1920, 1050) << QPoint(2497, 130);
    QTest::addRow("screen left of the primary, negative coordinates")
        << QRect(-1600, 0, 303, 600) << advanced << QRect(-1920, 0, 1920, 1080) << QPoint(-1297, 0);
}

void tst_Placement::besideMainWindow()
{
    QFETCH(QRect, main);
    QFETCH(QSize, window);
    QFETCH(QRect, available);
    QFETCH(QPoint, expected);
    const QPoint at = WindowPlacement::besideMainWindow(main, window, available);
    QCOMPARE(at, expected);
    // Besides the expected point, two general rules are checked on every row, so a mistyped
    // expectation that breaks them fails too.
    const QRect placed(at, window);
    if (window.width() <= available.width() && window.height() <= available.height())
        QVERIFY(available.contains(placed));
    // Never over the main window when one side has room.
    const bool room = main.x() - available.x() >= window.width() ||
                      available.x() + available.width() - (main.x() + main.width()) >= window.width();
    // A window flush against the main window shares no pixel with it, so intersects() is false
    // there.
    if (room)
        QVERIFY(!placed.intersects(main));
}

// A stored position, given the screens there are now.
void tst_Placement::onScreen_data()
{
    QTest::addColumn<QPoint>("stored");
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QList<QRect>>("screens");
    QTest::addColumn<QPoint>("expected");

    const QRect primary(0, 0, 1920, 1040);
    const QRect second(1920, 0, 1280, 1024);
    const QSize size(1003, 600);

    QTest::addRow("on the screen: kept") << QPoint(100, 100) << size << QList<QRect>{primary} << QPoint(100, 100);
    // One overlapping part is enough to keep the position, even though this window reaches 2503
    // and 1400.
    QTest::addRow("partly off the screen: kept, as before")
        << QPoint(1500, 800) << size << QList<QRect>{primary} << QPoint(1500, 800);
    QTest::addRow("on the second screen: kept")
        << QPoint(2200, 100) << size << QList<QRect>{primary, second} << QPoint(2200, 100);
    // The window no longer meets any screen, so it is moved just far enough to fit: 1920 - 1003 =
    // 917, without the 8 px margin dialogs get.
    QTest::addRow("second screen removed: onto the primary's right edge")
        << QPoint(2200, 100) << size << QList<QRect>{primary} << QPoint(917, 100);
    // The primary is nearest, so its height counts: 1040 - 600 = 440. The second screen would have
    // given 424.
    QTest::addRow("far below every screen: onto the nearest, bottom edge")
        << QPoint(100, 5000) << size << QList<QRect>{primary, second} << QPoint(100, 440);
    QTest::addRow("left of every screen")
        << QPoint(-3000, -20) << size << QList<QRect>{primary, second} << QPoint(0, 0);
    // x is pulled to 3200 - 1003 = 2197, the second screen's right edge, and y is kept.
    QTest::addRow("nearer the second screen")
        << QPoint(4000, 300) << size << QList<QRect>{primary, second} << QPoint(2197, 300);
    // The primary covers columns 0 to 1919, so a window starting at 1920 only borders it and
    // counts as off the screen.
    QTest::addRow("touching no screen by one pixel")
        << QPoint(1920, 0) << size << QList<QRect>{primary} << QPoint(917, 0);
    // With an empty list there is nothing to fit the window to, so the stored point comes back
    // unchanged.
    QTest::addRow("no screens known: kept") << QPoint(5000, 5000) << size << QList<QRect>{} << QPoint(5000, 5000);
}

void tst_Placement::onScreen()
{
    QFETCH(QPoint, stored);
    QFETCH(QSize, window);
    QFETCH(QList<QRect>, screens);
    QFETCH(QPoint, expected);
    QCOMPARE(WindowPlacement::onScreen(stored, window, screens), expected);
}

// No widgets are created, so a core application without a display connection is enough.
QTEST_GUILESS_MAIN(tst_Placement)
#include "tst_placement.moc"
