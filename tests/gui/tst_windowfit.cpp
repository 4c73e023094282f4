// No window is larger than the screen area it opens on: the main window's form stretches with the
// font only as far as the screen allows, and shrinks with its font below its drawing where even the
// drawing does not fit (a small screen, or a large one scaled up).
#include "DoorlinxRig.h"
#include "GuiTestSupport.h"

#include "widgets/cFormScale.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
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
};

QTEST_MAIN(tst_WindowFit)
#include "tst_windowfit.moc"
