// No window is larger than the screen area it opens on: the main window's form stretches with the
// font only as far as the screen allows, and shrinks with its font below its drawing where even the
// drawing does not fit (a small screen, or a large one scaled up).
#include "DoorlinxRig.h"
#include "GuiTestSupport.h"

#include "widgets/DialogPlacement.h"
#include "widgets/cFormScale.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLayout>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

using TestSupport::DoorlinxRig;

namespace {

// The main window as drawn, and the frame a window manager adds (as the form scale assumes).
const QSize drawn(301, 570);
const QSize frame(16, 48);

// How much wider and taller `font`'s letters are than those the forms were drawn for.
QPair<qreal, qreal> letterScale(const QFont &font)
{
    const QString sample = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
    const QFontMetricsF metrics(font);
    return {metrics.horizontalAdvance(sample) / sample.size() / 5.56, metrics.height() / 14.0};
}

} // namespace

class tst_WindowFit : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { QVERIFY(TestSupport::noModalLeft()); }

    void fittedForm_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<qreal>("scale");
        QTest::addColumn<int>("points");
        QTest::addColumn<bool>("belowDrawing");
        const struct
        {
            int width, height;
            qreal scale;
            bool below;
        } screens[] = {
            {3840, 2160, 1.0, false}, {3840, 2160, 2.0, false}, {1920, 1080, 1.0, false}, {1920, 1080, 1.5, false},
            {1920, 1080, 2.0, true},  {1366, 768, 1.0, false},  {1366, 768, 1.5, true},   {1280, 720, 2.0, true},
        };
        for (const auto &s : screens) {
            for (int points : {0, 10, 11}) {
                QTest::addRow("%dx%d at %.1f, %s", s.width, s.height, s.scale,
                              points ? qPrintable(QStringLiteral("%1 pt").arg(points)) : "drawn font")
                    << QSize(s.width, s.height) << s.scale << points << s.below;
            }
        }
    }

    // The form and its frame fit the screen's logical area; below the drawing, the font shrinks with
    // the form, so its letters are never larger than the form's scale allows.
    void fittedForm()
    {
        QFETCH(QSize, screen);
        QFETCH(qreal, scale);
        QFETCH(int, points);
        QFETCH(bool, belowDrawing);
        QFont font(QStringLiteral("DejaVu Sans"));
        if (points)
            font.setPointSize(points);
        else
            font.setPixelSize(9);
        const QRect available(QPoint(), (QSizeF(screen) / scale).toSize());
        const cFormScale natural(font);
        QFont shown = font;
        const cFormScale fitted = cFormScale::fitted(&shown, drawn, available);

        const QSize size = fitted.size(drawn);
        QVERIFY2(size.width() + frame.width() <= available.width() &&
                     size.height() + frame.height() <= available.height(),
                 qPrintable(QStringLiteral("%1x%2 on %3x%4")
                                .arg(size.width())
                                .arg(size.height())
                                .arg(available.width())
                                .arg(available.height())));
        QCOMPARE(fitted.yFactor() < 1.0, belowDrawing);
        // Never stretched further than the font asks for.
        QVERIFY(fitted.xFactor() <= natural.xFactor() + 1e-9 && fitted.yFactor() <= natural.yFactor() + 1e-9);
        if (belowDrawing) {
            QVERIFY(QFontInfo(shown).pixelSize() <= QFontInfo(font).pixelSize());
            const auto [wide, tall] = letterScale(shown);
            QVERIFY2(wide <= fitted.xFactor() + 1e-9 && tall <= fitted.yFactor() + 1e-9,
                     qPrintable(QStringLiteral("letters %1x%2, form %3x%4")
                                    .arg(wide)
                                    .arg(tall)
                                    .arg(fitted.xFactor())
                                    .arg(fitted.yFactor())));
        } else {
            QCOMPARE(shown, font);
            // Where there is room, the form is as large as the font needs.
            if (size.height() + frame.height() + 10 < available.height())
                QCOMPARE(fitted.yFactor(), natural.yFactor());
        }
    }

    // The real window on the screen this run has (see tests/CMakeLists.txt): its frame lies inside
    // the available area, and the call buttons and the status bar inside the window.
    void mainWindowOnScreen()
    {
        DoorlinxRig rig;
        QVERIFY(QTest::qWaitForWindowExposed(rig.window.get()));
        const QRect available = rig.window->screen()->availableGeometry();
        const QRect outer = rig.window->frameGeometry();
        QVERIFY2(available.contains(outer), qPrintable(QStringLiteral("window %1,%2 %3x%4 on %5x%6")
                                                           .arg(outer.x())
                                                           .arg(outer.y())
                                                           .arg(outer.width())
                                                           .arg(outer.height())
                                                           .arg(available.width())
                                                           .arg(available.height())));
        const QRect inside = rig.window->rect();
        for (const char *name : {"pb_call", "pb_accept", "pb_refuse", "check_blockRemote", "cb_phoneBook"}) {
            auto *widget = rig.widget(name);
            const QRect at(widget->mapTo(rig.window.get(), QPoint()), widget->size());
            QVERIFY2(inside.contains(at), name);
        }
        const QRect bar(rig.window->statusBar()->mapTo(rig.window.get(), QPoint()), rig.window->statusBar()->size());
        QVERIFY(inside.contains(bar));
        QVERIFY(rig.window->statusBar()->isVisible());
    }

    // The windows beside the main one open with their frame, title bar included, on the screen, and
    // no larger than it.
    void columnWidths_data()
    {
        QTest::addColumn<QList<int>>("widths");
        QTest::addColumn<QList<int>>("floors");
        QTest::addColumn<int>("room");
        QTest::addColumn<QList<int>>("expected");
        QTest::addRow("fits already") << QList<int>{100, 200} << QList<int>{50, 50} << 300 << QList<int>{100, 200};
        QTest::addRow("surplus shared in proportion")
            << QList<int>{100, 200} << QList<int>{50, 50} << 250 << QList<int>{87, 163};
        QTest::addRow("a column at its floor gives nothing")
            << QList<int>{50, 200} << QList<int>{50, 100} << 200 << QList<int>{50, 150};
        QTest::addRow("not even the floors fit")
            << QList<int>{100, 200} << QList<int>{80, 90} << 100 << QList<int>{80, 90};
        QTest::addRow("a column already narrower than its floor stays")
            << QList<int>{30, 200} << QList<int>{60, 60} << 150 << QList<int>{30, 120};
    }

    // Narrowed columns never add up to more than the room, and never go below their header text.
    void columnWidths()
    {
        QFETCH(QList<int>, widths);
        QFETCH(QList<int>, floors);
        QFETCH(int, room);
        QFETCH(QList<int>, expected);
        const QList<int> fitted = fittedColumnWidths(widths, floors, room);
        QCOMPARE(fitted, expected);
        int total = 0;
        for (int width : fitted)
            total += width;
        int floorTotal = 0;
        for (qsizetype i = 0; i < floors.size(); ++i)
            floorTotal += std::min(floors[i], widths[i]);
        QVERIFY(total <= std::max(room, floorTotal));
    }

    void secondaryWindowsOnScreen()
    {
        DoorlinxRig rig;
        QVERIFY(QTest::qWaitForWindowExposed(rig.window.get()));
        QMetaObject::invokeMethod(rig.window.get(), "loggedIn", Qt::DirectConnection);
        QMetaObject::invokeMethod(rig.window.get(), "showHistory", Qt::DirectConnection);
        QMetaObject::invokeMethod(rig.window.get(), "showDeviceOverview", Qt::DirectConnection);
        const QRect available = rig.window->screen()->availableGeometry();
        for (const char *name : {"cHistoryWindow", "cDeviceOverview"}) {
            QWidget *window = nullptr;
            for (QWidget *top : QApplication::topLevelWidgets()) {
                if (top->inherits(name) && top->isVisible())
                    window = top;
            }
            QVERIFY2(window, name);
            QVERIFY(QTest::qWaitForWindowExposed(window));
            const QRect outer = window->frameGeometry();
            QVERIFY2(outer.top() < window->geometry().top(), "the frame has a title bar");
            // Every column of the shown table within the window: nothing to scroll sideways to.
            for (QTableView *table : window->findChildren<QTableView *>()) {
                if (table->isVisible())
                    QVERIFY2(table->horizontalHeader()->length() <= table->viewport()->width() + 1,
                             qPrintable(QStringLiteral("%1: columns %2 wide in %3")
                                            .arg(QLatin1String(name))
                                            .arg(table->horizontalHeader()->length())
                                            .arg(table->viewport()->width())));
            }
            QVERIFY2(available.contains(outer), qPrintable(QStringLiteral("%1 at %2,%3 %4x%5 on %6x%7")
                                                               .arg(QLatin1String(name))
                                                               .arg(outer.x())
                                                               .arg(outer.y())
                                                               .arg(outer.width())
                                                               .arg(outer.height())
                                                               .arg(available.width())
                                                               .arg(available.height())));
        }
    }

    // The Calls tab's outcome filter is wider than the Events tab's: the History grows for it and
    // stays whole on the screen, the export button included.
    void historyCallsTabOnScreen()
    {
        DoorlinxRig rig;
        QVERIFY(QTest::qWaitForWindowExposed(rig.window.get()));
        QMetaObject::invokeMethod(rig.window.get(), "loggedIn", Qt::DirectConnection);
        QMetaObject::invokeMethod(rig.window.get(), "showHistory", Qt::DirectConnection);
        QWidget *history = nullptr;
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (top->inherits("cHistoryWindow") && top->isVisible())
                history = top;
        }
        QVERIFY(history);
        QVERIFY(QTest::qWaitForWindowExposed(history));
        auto *tabs = history->findChild<QTabWidget *>();
        QVERIFY(tabs);
        const int before = history->width();
        tabs->setCurrentIndex(1);
        QTRY_VERIFY(history->width() > before);
        const QRect available = history->screen()->availableGeometry();
        QTRY_VERIFY2(available.contains(history->frameGeometry()),
                     qPrintable(QStringLiteral("%1,%2 %3x%4 on %5x%6")
                                    .arg(history->frameGeometry().x())
                                    .arg(history->frameGeometry().y())
                                    .arg(history->frameGeometry().width())
                                    .arg(history->frameGeometry().height())
                                    .arg(available.width())
                                    .arg(available.height())));
        QVERIFY(history->width() >= history->layout()->totalMinimumSize().width());
    }
};

QTEST_MAIN(tst_WindowFit)
#include "tst_windowfit.moc"
