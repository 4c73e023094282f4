// Every caption of every window, dialog and message box is shown whole, in English and German, at
// the font the forms were drawn for and at the larger fonts of Linux desktops.
#include "DoorlinxRig.h"
#include "GuiTestSupport.h"

#include "admin/cAddDeviceDialog.h"
#include "admin/cEditDeviceDialog.h"
#include "admin/cExpertPassDialog.h"
#include "alerts/cDeviceOverview.h"
#include "app/Doorlinx.h"
#include "base/Translation.h"
#include "expert/cAdvancedControls.h"
#include "history/cHistoryModel.h"
#include "history/cHistoryWindow.h"
#include "monitor/cStatusWindow.h"
#include "protocol/DisplayTexts.h"
#include "widgets/cFormScale.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyleOptionComboBox>
#include <QStyleOptionGroupBox>
#include <QStyleOptionHeader>
#include <QTableView>
#include <QTest>
#include <QTextDocument>
#include <QTranslator>
#include <QUdpSocket>

using TestSupport::answerModal;
using TestSupport::DoorlinxRig;
using TestSupport::Translated;
using TestSupport::WorkDir;

namespace {

// A doubled '&' is parked as \x01 before the single ones are removed, because remove() would
// otherwise take both of them. "Save && &Quit" becomes "Save \x01 &Quit", then "Save \x01 Quit"
// and at last "Save & Quit". The order of the three steps is what keeps the drawn '&'.
QString shownText(QString text)
{
    // A single '&' marks a shortcut and is not drawn; "&&" draws one.
    text.replace(QLatin1String("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

// A widget without an object name is reported by its class name, which checkSeesClipping() relies
// on when it looks for "QLabel" and "QPushButton" at the start of an entry. The three parts go
// into one arg() call, so a '%' and digit inside a caption is not taken for a place to fill.
QString describe(const QWidget *widget, const QString &text)
{
    const QString name =
        widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className()) : widget->objectName();
    return QStringLiteral("%1 in %2 \"%3\"").arg(name, widget->window()->windowTitle(), text);
}

// Collects every text that does not fit the room its widget gives it.
class ClipCheck
{
public:
    // Walks `top` and its descendants and hands each widget that takes up room to the check for
    // its type. Misfits are gathered in `clipped` rather than failing at once, so one run reports
    // them together. May be called repeatedly on one object, also for the same window in another
    // state.
    void window(QWidget *top)
    {
        QList<QWidget *> widgets{top};
        widgets += top->findChildren<QWidget *>();
        for (QWidget *w : std::as_const(widgets)) {
            // findChildren() also returns widgets inside windows of their own, such as a dialog
            // parented to `top`; these have another window() and are left out. Contents of a
            // hidden container are skipped as well. Direct children of `top` are exempt from that
            // second test, so they are still checked if `top` itself is hidden.
            if (w->window() != top || (w != top && !w->parentWidget()->isVisibleTo(top) && w->parentWidget() != top))
                continue;
            // Hidden widgets placed by hand (the overlapping call buttons) keep their room; a layout
            // gives a hidden one none until it shows.
            if (w != top && w->isHidden() && w->parentWidget()->layout())
                continue;
            // A type missing from this chain is counted but not measured itself. Its parts may
            // still be: the line edit inside a spin box is a descendant of its own and goes
            // through checkLineEdit().
            if (auto *label = qobject_cast<QLabel *>(w))
                checkLabel(label);
            else if (auto *box = qobject_cast<QCheckBox *>(w))
                checkCheckBox(box);
            else if (auto *button = qobject_cast<QPushButton *>(w))
                checkButton(button);
            else if (auto *group = qobject_cast<QGroupBox *>(w))
                checkGroup(group);
            else if (auto *combo = qobject_cast<QComboBox *>(w))
                checkCombo(combo);
            else if (auto *edit = qobject_cast<QLineEdit *>(w))
                checkLineEdit(edit, edit->displayText());
            else if (auto *header = qobject_cast<QHeaderView *>(w))
                checkHeader(header);
            else if (auto *bar = qobject_cast<QStatusBar *>(w))
                checkStatusBar(bar);
            // Counted for widgets that passed both filters, measured or not. The tests demand a
            // minimum, so that a window whose widgets were all skipped cannot pass with an empty
            // `clipped`.
            ++checked;
        }
    }

    // A line edit showing `text`, as the display would set it.
    void checkLineEdit(QLineEdit *edit, const QString &text)
    {
        if (text.isEmpty())
            return;
        // The style option is filled by hand because the widget's own initStyleOption() is
        // protected. The frame width has to be right, since the style subtracts it from the
        // contents rectangle; a frameless edit gets 0.
        QStyleOptionFrame option;
        option.initFrom(edit);
        option.lineWidth =
            edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
        option.features = QStyleOptionFrame::None;
        QRect room = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
        // Two more pixels are taken off at each side after the text margins, so a contents
        // rectangle 200 wide without margins leaves 196 for the text.
        room = room.marginsRemoved(edit->textMargins()).adjusted(2, 0, -2, 0);
        const QFontMetrics metrics(edit->font());
        fits(edit, text, metrics.horizontalAdvance(text), room.width(), metrics.height(), room.height());
    }

    // One entry for each misfit, in the order the widgets were visited. A window checked in two
    // states can add the same caption twice. The tests join the entries into their failure
    // message.
    QStringList clipped;
    int checked = 0;

private:
    // Too much in one direction is enough for an entry, and an exact fit passes: text of 60x12 in
    // a room of 56x30 is recorded, in 60x12 it is not.
    void fits(const QWidget *widget, const QString &text, int width, int roomWidth, int height, int roomHeight)
    {
        if (width > roomWidth || height > roomHeight)
            clipped << QStringLiteral("%1: %2x%3 in %4x%5")
                           .arg(describe(widget, text))
                           .arg(width)
                           .arg(height)
                           .arg(roomWidth)
                           .arg(roomHeight);
    }

    // The right edge, in `widget`'s coordinates, of what is left visible by later siblings drawn over it.
    static int visibleRight(const QWidget *widget, int right)
    {
        // Under a layout, siblings are taken not to overlap and the edge is returned as it came.
        // The search is for forms placed by hand, where a wide label may run on beneath the field
        // next to it.
        const QWidget *parent = widget->parentWidget();
        if (!parent || parent->layout())
            return right;
        // Qt keeps the children in stacking order, later ones drawn on top, so the loop starts
        // just behind the widget itself. Earlier siblings lie below it and cover nothing. The list
        // also holds objects that are no widgets, for which the cast below gives null.
        const QObjectList siblings = parent->children();
        for (qsizetype i = siblings.indexOf(widget) + 1; i < siblings.size(); ++i) {
            auto *other = qobject_cast<QWidget *>(siblings.at(i));
            if (!other || other->isHidden() || other->isWindow())
                continue;
            // Drawn over the text's line, not just touching it.
            if (other->geometry().intersected(widget->geometry()).height() < 3)
                continue;
            // Both x() values are relative to the same parent, so their difference is a position
            // inside `widget`. A label at x 20, 100 wide, with a field at x 100 over it keeps 100
            // - 20 = 80 pixels for its text.
            right = std::min(right, other->x() - widget->x());
        }
        return right;
    }

    void checkLabel(QLabel *label)
    {
        QString text = label->text();
        if (text.isEmpty() || !label->pixmap().isNull())
            return;
        // The tags of rich text would count as drawn characters. A QTextDocument strips them and
        // keeps the line breaks, so the result can be measured like plain text. AutoText is
        // decided by the same test QLabel uses for it.
        if (label->textFormat() == Qt::RichText || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text))) {
            QTextDocument document;
            document.setHtml(text);
            text = document.toPlainText();
        }
        const QFontMetrics metrics(label->font());
        const QRect room = label->contentsRect().marginsRemoved(
            QMargins(label->margin(), label->margin(), label->margin(), label->margin()));
        const QStringList lines = text.split(QLatin1Char('\n'));
        if (label->wordWrap()) {
            // Wrapped text only needs its longest word to fit, and all its lines to show.
            const QRect needed = metrics.boundingRect(room, Qt::TextWordWrap, text);
            // The bounding rectangle was computed within the room's width, so extra lines make it
            // taller, and it gets wider than the room when a single word does not fit.
            fits(label, text, needed.width(), room.width(), needed.height(), room.height());
            return;
        }
        // Without wrapping the longest line decides the width, and the height is the font height
        // times the number of lines.
        int width = 0;
        for (const QString &line : lines)
            width = std::max(width, metrics.horizontalAdvance(line));
        // QRect::right() is the last pixel inside, hence the + 1: a room from 0 with width 50 has
        // right() 49, and 50 - 0 gives back the full width.
        const int right = visibleRight(label, room.right() + 1);
        fits(label, text, width, right - room.left(), metrics.height() * int(lines.size()), room.height());
    }

    void checkCheckBox(QCheckBox *box)
    {
        const QString text = shownText(box->text());
        if (text.isEmpty())
            return;
        QStyleOptionButton option;
        option.initFrom(box);
        option.text = box->text();
        // The contents rectangle leaves out the tick box, so the caption is measured against the
        // space beside it. visibleRight() then shortens this space if a later sibling covers its
        // end.
        const QRect room = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
        const QFontMetrics metrics(box->font());
        const int right = visibleRight(box, room.right() + 1);
        fits(box, text, metrics.horizontalAdvance(text), right - room.left(), metrics.height(), room.height());
    }

    void checkButton(QPushButton *button)
    {
        const QString text = shownText(button->text());
        if (text.isEmpty())
            return;
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        if (!button->isFlat())
            option.features |= QStyleOptionButton::None;
        // The style's contents rectangle lies within the button's border. The style gets the text
        // with its '&', while the width is measured on the shown form. Buttons without a caption
        // have returned before this.
        const QRect room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        const QFontMetrics metrics(button->font());
        fits(button, text, metrics.horizontalAdvance(text), room.width(), metrics.height(), room.height());
    }

    void checkGroup(QGroupBox *group)
    {
        const QString text = shownText(group->title());
        if (text.isEmpty())
            return;
        QStyleOptionGroupBox option;
        option.initFrom(group);
        option.text = group->title();
        option.lineWidth = 1;
        option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        option.textAlignment = group->alignment();
        const QRect label =
            group->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group);
        const QFontMetrics metrics(group->font());
        // The style may give the title a rectangle that runs past the box, so the room is also
        // limited to the distance from the title's left edge to the box's right edge. A label
        // starting at 8 in a box 261 wide has at most 253.
        const int room = std::min(label.width(), group->width() - label.left());
        fits(group, text, metrics.horizontalAdvance(text), room, metrics.height(), group->height());
    }

    void checkCombo(QComboBox *combo)
    {
        const QFontMetrics metrics(combo->font());
        // Goes through the whole list and not just the current entry, as the operator may select
        // another one. The style gets each entry as current text, and two pixels of the edit field
        // are kept free.
        for (int i = 0; i < combo->count(); ++i) {
            const QString text = combo->itemText(i);
            QStyleOptionComboBox option;
            option.initFrom(combo);
            option.editable = combo->isEditable();
            option.currentText = text;
            const QRect edit =
                combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
            fits(combo, text, metrics.horizontalAdvance(text), edit.width() - 2, metrics.height(), edit.height());
        }
    }

    void checkHeader(QHeaderView *header)
    {
        if (!header->model() || header->isHidden())
            return;
        const QFontMetrics metrics(header->font());
        for (int section = 0; section < header->count(); ++section) {
            const QString text = header->model()->headerData(section, header->orientation()).toString();
            QStyleOptionHeader option;
            option.initFrom(header);
            option.text = text;
            option.section = section;
            // The style's section size includes the margins around the text, which a plain text
            // width would miss. Only a horizontal header is compared with its section sizes; for a
            // vertical one nothing is recorded.
            const QSize needed = header->style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), header);
            if (header->orientation() == Qt::Horizontal)
                fits(header, text, needed.width(), header->sectionSize(section), metrics.height(), header->height());
        }
    }

    void checkStatusBar(QStatusBar *bar)
    {
        const QString text = bar->currentMessage();
        if (text.isEmpty())
            return;
        // QStatusBar draws its message from 6 pixels in to 2 pixels before the first permanent widget.
        int right = bar->width() - 12;
        // The leftmost visible label sets the limit. In a bar 301 wide without labels, `right`
        // stays 289 and the message gets 289 - 6 = 283 pixels; a label at x 200 lowers that to 198
        // - 6 = 192.
        for (QLabel *label : bar->findChildren<QLabel *>()) {
            if (label->isVisible())
                right = std::min(right, label->x() - 2);
        }
        const QFontMetrics metrics(bar->font());
        fits(bar, text, metrics.horizontalAdvance(text), right - 6, metrics.height(), bar->height());
    }
};

// The application font of one test case.
class AppFont
{
public:
    explicit AppFont(const QFont &font) { QApplication::setFont(font); }
    ~AppFont() { QApplication::setFont(previous); }

private:
    // Initialised before the constructor's body runs, so it holds the font that was set before
    // this object replaced it. Moving the assignment into the body after setFont() would save the
    // wrong font.
    QFont previous = QApplication::font();
};

// Finds hidden windows too, and returns null if there is none of type T. With several of them the
// first in Qt's list is returned, and that order is not defined, so callers keep one main window
// alive at a time.
template<typename T> T *topLevel()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *found = qobject_cast<T *>(w))
            return found;
    }
    return nullptr;
}

// Opens the dialog behind `trigger` modally, checks it, then closes it.
void checkModal(ClipCheck &check, const std::function<void()> &trigger,
                const std::function<void(QWidget *)> &inside = {})
{
    // The handler is set up before trigger() runs, because a modal dialog's own event loop holds
    // trigger() until somebody closes the dialog. `inside` runs while the dialog is still open,
    // and a box it opens must be closed again before the dialog is.
    const auto seen = answerModal([&check, inside](QWidget *modal) {
        check.window(modal);
        if (inside)
            inside(modal);
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
        else
            modal->close();
    });
    trigger();
    // A failure here leaves only this helper; it is recorded and the calling test goes on to its
    // next dialog.
    QTRY_VERIFY(seen->seen);
}

} // namespace

class tst_Legibility : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function for each row of initTestCase_data(). The translation and the
    // font are in place before a test builds its first window, so captions and sizes are those of
    // the row from the start.
    void init()
    {
        QFETCH_GLOBAL(QString, locale);
        QFETCH_GLOBAL(QFont, font);
        translated = std::make_unique<Translated>(QLocale(locale));
        appFont = std::make_unique<AppFont>(font);
    }

    void cleanup()
    {
        QVERIFY(TestSupport::noModalLeft());
        // Released here and not left to the next init(). There the new AppFont would be built
        // first, saving this row's font as `previous`, and the old one destroyed afterwards, which
        // would put the earlier font back over the new one.
        appFont.reset();
        translated.reset();
    }

    // Global data: two languages times three fonts give six rows, and the test functions run once
    // for each of them.
    void initTestCase_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QFont>("font");
        QFont drawn(QStringLiteral("DejaVu Sans"));
        // Set in pixels, so this row does not depend on the screen's resolution as the two point
        // sizes do. scaleFollowsFont() recognises it by pixelSize() == 9; a font set in points
        // returns -1 there.
        drawn.setPixelSize(9);
        QFont ten(QStringLiteral("DejaVu Sans"), 10);
        QFont eleven(QStringLiteral("DejaVu Sans"), 11);
        for (const char *locale : {"en_US", "de_DE"}) {
            QTest::addRow("%s, drawn font", locale) << QString::fromLatin1(locale) << drawn;
            QTest::addRow("%s, 10 pt", locale) << QString::fromLatin1(locale) << ten;
            QTest::addRow("%s, 11 pt", locale) << QString::fromLatin1(locale) << eleven;
        }
    }

    void initTestCase()
    {
        // QFont keeps the name it was asked for, while QFontInfo tells which font was really
        // found. With a substitute the measured widths would mean nothing, and a failure here
        // stops the whole test program's functions from running.
        QVERIFY2(QFontInfo(QFont(QStringLiteral("DejaVu Sans"))).family() == QLatin1String("DejaVu Sans"),
                 "the fonts-dejavu-core package is needed");
    }

    // At the drawn font the forms keep their drawn geometry exactly; larger fonts stretch them.
    void scaleFollowsFont()
    {
        QFETCH_GLOBAL(QFont, font);
        const cFormScale scale(font);
        if (font.pixelSize() == 9) {
            QCOMPARE(scale.xFactor(), 1.0);
            QCOMPARE(scale.yFactor(), 1.0);
            QCOMPARE(scale.rect(QRect(10, 20, 50, 20)), QRect(10, 20, 50, 20));
        } else {
            QVERIFY(scale.xFactor() > 1.0);
            QVERIFY(scale.yFactor() >= 1.0);
        }
        // On a small screen a wide form grows only as far as the screen allows, never below its drawing.
        const QRect laptop(0, 0, 1366, 728);
        // The limits below leave 1366 - 16 = 1350 pixels for a form drawn 1001 wide, a factor of
        // about 1.35 at most, and 728 - 48 = 680 for its height of 570.
        const QSize statusWindow(1001, 570);
        const cFormScale capped(font, statusWindow, laptop);
        QVERIFY(capped.xFactor() <= scale.xFactor() && capped.xFactor() >= 1.0);
        QVERIFY(capped.size(statusWindow).width() <= laptop.width() - 16);
        QVERIFY(capped.size(statusWindow).height() <= std::max(570, laptop.height() - 48));
        // This screen is smaller than the drawing in both directions, so scaling has to stop at
        // 1.0 and the size must come back as 1001x570.
        const cFormScale tiny(font, statusWindow, QRect(0, 0, 640, 480));
        QCOMPARE(tiny.size(statusWindow), statusWindow);
    }

    // The check itself sees a caption cut at its own edge, one covered by a later sibling and a cut
    // button, and passes what fits.
    void checkSeesClipping()
    {
        QWidget form;
        form.setWindowTitle(QStringLiteral("form"));
        form.resize(400, 200);
        const QFontMetrics metrics(form.font());
        // The geometries below are derived from the measured width, so the same three captions are
        // cut at each of the fonts. `cut` lacks 4 pixels, `covered` is wide enough but loses its
        // end to the line edit made after it, and `whole` has 2 to spare.
        const int width = metrics.horizontalAdvance(QStringLiteral("Hardware:"));
        auto *cut = new QLabel(QStringLiteral("Hardware:"), &form);
        cut->setGeometry(0, 0, width - 4, 30);
        auto *covered = new QLabel(QStringLiteral("Hardware:"), &form);
        covered->setGeometry(0, 40, width + 20, 30);
        auto *over = new QLineEdit(&form);
        over->setGeometry(width - 4, 40, 100, 30);
        auto *whole = new QLabel(QStringLiteral("Hardware:"), &form);
        whole->setGeometry(0, 80, width + 2, 30);
        auto *button = new QPushButton(QStringLiteral("Disable Remote Connection"), &form);
        button->setGeometry(0, 120, width, 30);
        form.show();
        ClipCheck check;
        check.window(&form);
        // Entries follow the order in which the widgets were made: the cut label, the covered
        // label, the button. The line edit is empty and adds none.
        QCOMPARE(check.clipped.size(), 3);
        QVERIFY(check.clipped.at(0).startsWith(QLatin1String("QLabel")));
        QVERIFY(check.clipped.at(2).startsWith(QLatin1String("QPushButton")));
    }

    void mainWindow()
    {
        {
            // With no device yet, the status bar shows how to begin.
            DoorlinxRig empty(0);
            ClipCheck first;
            first.window(empty.window.get());
            QVERIFY(empty.widget<QLabel>("lbl_firstStartHint")->isVisible());
            QVERIFY2(first.clipped.isEmpty(), qPrintable(first.clipped.join(u'\n')));
        }
        // Built after the block above has ended, so the empty rig's window is gone before this one
        // exists.
        DoorlinxRig rig;
        Doorlinx &w = *rig.window;
        ClipCheck check;
        check.window(&w);
        QVERIFY(check.checked > 30);

        // Every text the display can put into the status fields, and the login states.
        auto *connection = rig.widget<QLineEdit>("le_remoteConnection");
        auto *status = rig.widget<QLineEdit>("le_deviceStatus");
        // The texts are measured in the field without being set. Each state is tried with
        // one-digit and with two-digit numbers, as the longer text might be the one that no longer
        // fits.
        for (int state = 0; state <= 3; ++state) {
            check.checkLineEdit(connection, DisplayTexts::connection(state, QStringLiteral("0123"), 0, 1));
            check.checkLineEdit(connection, DisplayTexts::connection(state, QStringLiteral("0123"), 12, 34));
        }
        for (int state = 0; state <= 4; ++state)
            check.checkLineEdit(status, DisplayTexts::deviceStatus(state));
        QMetaObject::invokeMethod(&w, "loggedIn", Qt::DirectConnection);
        check.window(&w);
        QVERIFY2(check.clipped.isEmpty(), qPrintable(check.clipped.join(u'\n')));
    }

    void secondaryWindows()
    {
        DoorlinxRig rig;
        ClipCheck check;
        // The advanced controls are made once the View menu opens to the operator.
        QMetaObject::invokeMethod(rig.window.get(), "loggedIn", Qt::DirectConnection);
        // Looked up after the login, before which the advanced controls do not exist. Both windows
        // are top-level widgets without the main window as parent, so a search among its children
        // would miss them.
        auto *status = topLevel<cStatusWindow>();
        auto *advanced = topLevel<cAdvancedControls>();
        QVERIFY(status && advanced);
        status->show();
        check.window(status);
        advanced->show();
        // A three-digit value fills the spin box; its inner line edit is what gets measured.
        advanced->findChild<QSpinBox *>(QStringLiteral("sb_duration"))->setValue(255);
        check.window(advanced);
        // Checked a second time in this mode, since what was in a hidden container the first time
        // had been skipped.
        advanced->expertMode(true);
        check.window(advanced);
        // The windows added beside them: the Device Overview (open while logged out) and the History.
        QMetaObject::invokeMethod(rig.window.get(), "showDeviceOverview", Qt::DirectConnection);
        auto *overview = topLevel<cDeviceOverview>();
        QVERIFY(overview && overview->isVisible());
        check.window(overview);
        QMetaObject::invokeMethod(rig.window.get(), "loggedIn", Qt::DirectConnection);
        QMetaObject::invokeMethod(rig.window.get(), "showHistory", Qt::DirectConnection);
        auto *history = rig.window->findChild<cHistoryWindow *>();
        QVERIFY(history && history->isVisible());
        check.window(history);
        QVERIFY(check.checked > 20);
        QVERIFY2(check.clipped.isEmpty(), qPrintable(check.clipped.join(u'\n')));
    }

    // Every event name fits the History's event column, in bold as a missed ring shows it.
    void historyEventColumn()
    {
        DoorlinxRig rig;
        QMetaObject::invokeMethod(rig.window.get(), "loggedIn", Qt::DirectConnection);
        QMetaObject::invokeMethod(rig.window.get(), "showHistory", Qt::DirectConnection);
        auto *history = rig.window->findChild<cHistoryWindow *>();
        QVERIFY(history);
        auto *table = history->findChild<QTableView *>();
        QVERIFY(table);
        QFont bold = table->font();
        bold.setBold(true);
        // Eight pixels of the column are kept free around the text: a column of 100 has room for a
        // name of 92.
        const int room = table->columnWidth(cHistoryModel::EventColumn) - 8;
        // Kinds are made from the numbers 0 to eventKindCount - 1, so a kind added within that
        // count is tested without a change here.
        for (int kind = 0; kind < eventKindCount; ++kind) {
            const QString name = cHistoryModel::kindName(cEventKind(kind));
            QVERIFY2(QFontMetrics(bold).horizontalAdvance(name) <= room, qPrintable(name));
        }
    }

    void dialogs()
    {
        DoorlinxRig rig;
        Doorlinx &w = *rig.window;
        ClipCheck check;
        QMetaObject::invokeMethod(&w, "loggedIn", Qt::DirectConnection);
        // Returns a closure that calls the named slot directly, in the form checkModal() expects.
        // It keeps a reference to `w` and the bare pointer to the name, which is fine for the
        // string literals passed here.
        const auto trigger = [&w](const char *slot) {
            return [&w, slot] { QMetaObject::invokeMethod(&w, slot, Qt::DirectConnection); };
        };
        // An error box opened from inside a dialog: checked, then closed.
        const auto checkBox = [&check] {
            return answerModal([&check](QWidget *box) {
                check.window(box);
                box->close();
            });
        };
        // Two modals are nested here. While the login dialog is open, a second handler is set up
        // for the error box, and then the slot opens that box. checkBox() has to come before the
        // invoke, or nobody would close the box.
        checkModal(check, trigger("login"), [&checkBox](QWidget *login) {
            login->findChild<QLineEdit *>()->setText(QStringLiteral("wrong"));
            const auto box = checkBox();
            QMetaObject::invokeMethod(login, "login", Qt::DirectConnection);
            QVERIFY(box->seen);
        });
        checkModal(check, trigger("changePassword"), [&checkBox](QWidget *change) {
            const auto box = checkBox();
            QMetaObject::invokeMethod(change, "changePassword", Qt::DirectConnection);
            QVERIFY(box->seen);
        });
        checkModal(check, trigger("about"));
        checkModal(check, trigger("globalSettings"), [&checkBox](QWidget *settings) {
            settings->findChild<QLineEdit *>(QStringLiteral("le_port"))->setText(QStringLiteral("1"));
            const auto box = checkBox();
            QMetaObject::invokeMethod(settings, "changeSettings", Qt::DirectConnection);
            QVERIFY(box->seen);
        });
        // The box is ticked before port 0 is submitted, and the dialog must answer with an error
        // box.
        checkModal(check, trigger("homeAutomationSettings"), [&checkBox](QWidget *settings) {
            settings->findChild<QCheckBox *>(QStringLiteral("check_enabled"))->setChecked(true);
            settings->findChild<QLineEdit *>(QStringLiteral("le_port"))->setText(QStringLiteral("0"));
            const auto box = checkBox();
            QMetaObject::invokeMethod(settings, "checkAndAccept", Qt::DirectConnection);
            QVERIFY(box->seen);
        });
        // The main window's own error box: a call index out of range.
        w.findChild<QComboBox *>(QStringLiteral("cb_phoneBook"))->setCurrentIndex(16);
        w.findChild<QLineEdit *>(QStringLiteral("le_callIndex"))->setText(QStringLiteral("0"));
        checkModal(check, trigger("call"));
        checkModal(check, trigger("manageDevices"), [&check](QWidget *manage) {
            checkModal(check, [manage] { QMetaObject::invokeMethod(manage, "removeDevice", Qt::DirectConnection); });
        });

        // These dialogs are shown without a modal loop and need no handler. They have `w` as
        // parent but live on the stack: declared after the rig, they are destroyed before it and
        // leave the window's child list, so it does not delete them. `devices` outlives `add`,
        // which holds its address.
        QList<SIP_Device *> devices;
        cAddDeviceDialog add(&devices, &w);
        add.show();
        check.window(&add);
        add.close();
        SIP_Device device(QStringLiteral("Front Door"), QStringLiteral("127.0.0.2"), 8111, QStringLiteral("1234"),
                          QString(), QString(), QString());
        cEditDeviceDialog edit(&device, &w);
        edit.show();
        check.window(&edit);
        edit.close();
        cExpertPassDialog expert(&w);
        expert.show();
        check.window(&expert);
        expert.close();
        // An input error of the device form, as the operator sees it.
        checkModal(check, [&add] {
            add.show();
            QMetaObject::invokeMethod(&add, "addDevice", Qt::DirectConnection);
        });
        add.close();

        QVERIFY(check.checked > 40);
        QVERIFY2(check.clipped.isEmpty(), qPrintable(check.clipped.join(u'\n')));
    }

    // The bind failure names address and port in full, whatever the window's width.
    void bindFailureMessage()
    {
        // Port 0 lets the system choose a free port. The socket stays bound to it to the end of
        // the test, so the window, given the same address and port in its settings, cannot bind
        // there.
        QUdpSocket holder;
        QVERIFY(holder.bind(QHostAddress(QHostAddress::LocalHost), 0));
        WorkDir dir;
        dir.writeIni("[Client]\nip=127.0.0.1\nport=" + QByteArray::number(holder.localPort()) + "\n");
        Doorlinx w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QString tip = w.statusBar()->toolTip();
        // The test runs in English and in German, which write "port" and "Port", so either form is
        // accepted. The tool tip carries the full text, while the message in the bar may be the
        // short one.
        QVERIFY2(tip.contains(QStringLiteral("127.0.0.1 port %1").arg(holder.localPort())) ||
                     tip.contains(QStringLiteral("127.0.0.1 Port %1").arg(holder.localPort())),
                 qPrintable(tip));
        QVERIFY2(w.statusBar()->currentMessage().contains(QString::number(holder.localPort())),
                 qPrintable(w.statusBar()->currentMessage()));
        // Whole, or in its short form: never with its reason cut away.
        QVERIFY2(!w.statusBar()->currentMessage().contains(QChar(0x2026)), qPrintable(w.statusBar()->currentMessage()));
        ClipCheck check;
        check.window(&w);
        QVERIFY2(check.clipped.isEmpty(), qPrintable(check.clipped.join(u'\n')));
    }

private:
    // Held by pointer because they act through construction and destruction: init() builds both
    // for a row and cleanup() takes them down in the opposite order.
    std::unique_ptr<Translated> translated;
    std::unique_ptr<AppFont> appFont;
};

QTEST_MAIN(tst_Legibility)
#include "tst_legibility.moc"
