/*
 * Opens the About dialog from a main window and checks its texts, fixed size, empty logo cell and
 * position. Each test writes an ini, shows the window, arms answerAbout() and only then invokes
 * the window's "about" slot. The armed poll finds the modal from the event loop, copies its
 * properties into a shared AboutSeen and closes it. The comparisons run after the slot has
 * returned, on those copies.
 */
#include "GuiTestSupport.h"

#include "app/Doorlinx.h"
#include "widgets/DialogPlacement.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QUdpSocket>

using namespace TestSupport;

namespace {

// Copies rather than pointers, because the dialog has been closed by the time the test compares
// them.
struct AboutSeen
{
    QStringList texts;
    QString logoText;
    bool logoHasPixmap = false;
    QSize logoMinimum;
    QSize logoSize;
    QSize minimum;
    QSize maximum;
    QSize size;
    QRect frame;
    QRect available;
};

// Records the About dialog as shown, then presses its OK button.
std::shared_ptr<ModalSeen> answerAbout(std::shared_ptr<AboutSeen> about)
{
    return answerModal([about](QWidget *modal) {
        auto *logo = modal->findChild<QLabel *>(QStringLiteral("lbl_logo"));
        for (QLabel *label : modal->findChildren<QLabel *>()) {
            if (label != logo)
                about->texts << label->text();
        }
        if (logo) {
            about->logoText = logo->text();
            about->logoHasPixmap = !logo->pixmap().isNull();
            about->logoMinimum = logo->minimumSize();
            about->logoSize = logo->size();
        }
        about->minimum = modal->minimumSize();
        about->maximum = modal->maximumSize();
        about->size = modal->size();
        about->frame = modal->frameGeometry();
        about->available = modal->screen()->availableGeometry();
        const QList<QPushButton *> buttons = modal->findChildren<QPushButton *>();
        // A lone OK button is part of what is expected. With other buttons the dialog is still
        // closed, so the test goes on instead of hanging in it.
        if (buttons.size() == 1 && buttons.first()->text() == QLatin1String("OK"))
            buttons.first()->click();
        else
            modal->close();
    });
}

} // namespace

class tst_About final : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { QVERIFY(noModalLeft()); }
    void opensFixedWithoutLogo();
    void staysOnScreen();
};

void tst_About::opensFixedWithoutLogo()
{
    WorkDir work;
    work.writeIni("[Client]\nip=127.0.0.1\nport=" + QByteArray::number(freePort()) + "\n");
    Doorlinx window;
    window.show();
    auto about = std::make_shared<AboutSeen>();
    auto seen = answerAbout(about);
    QMetaObject::invokeMethod(&window, "about");

    QCOMPARE(seen->title, QStringLiteral("About"));
    QCOMPARE(seen->className, QStringLiteral("QDialog"));
    QVERIFY(about->texts.contains(QStringLiteral("  Veltrona.Doorlinx v1.0.2  ")));
    // Matches exactly two blanks, a text that starts and ends with a non-blank, and two blanks
    // again.
    const QStringList company = about->texts.filter(QRegularExpression(QStringLiteral("^  \\S.*\\S  $")));
    QCOMPARE(company.size(), 2); // the product line and the company line, each with two blanks around
    // The tests carry no resources: the logo's placeholder text is gone and the cell keeps its size.
    QVERIFY(!about->logoHasPixmap);
    QVERIFY(about->logoText.isEmpty());
    QCOMPARE(about->logoMinimum, QSize(32, 32));
    QVERIFY(about->logoSize.width() >= 32 && about->logoSize.height() >= 32);
    QCOMPARE(about->minimum, about->size);
    QCOMPARE(about->maximum, about->size);
    // Placed before it is first shown, when its frame is not known yet: the frame the main window has
    // (title bar included) stands for its own.
    const QRect frame = window.frameGeometry();
    const QRect inner = window.geometry();
    // With a frame at 100,100 and a client area at 101,130, the left margin is 1 and the top
    // margin 30.
    const QMargins margins(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                           frame.bottom() - inner.bottom());
    QCOMPARE(about->frame.topLeft(),
             dialogPosition(Placement::CentredUpperQuarter, frame, about->size.grownBy(margins), about->available));
}

void tst_About::staysOnScreen()
{
    WorkDir work;
    work.writeIni("[Client]\nip=127.0.0.1\nport=" + QByteArray::number(freePort()) + "\n");
    Doorlinx window;
    window.show();
    const QRect available = window.screen()->availableGeometry();
    // Puts the window's centre about 300 pixels left of the usable area and level with its top, so
    // a dialog centred on the window would lie off the screen.
    window.move(available.left() - window.width() / 2 - 300, available.top() - window.height() / 2);
    auto about = std::make_shared<AboutSeen>();
    auto seen = answerAbout(about);
    QMetaObject::invokeMethod(&window, "about");
    // Checked first because an unfilled QRect has left and top 0, which would pass below on a
    // screen whose usable area starts at 0,0.
    QVERIFY(seen->seen);
    QCOMPARE(about->frame.left(), available.left());
    QCOMPARE(about->frame.top(), available.top());
}

QTEST_MAIN(tst_About)
#include "tst_about.moc"
