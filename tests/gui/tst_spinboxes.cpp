/*
 * Drives three single-character spin boxes with simulated keys and compares what they show, hold
 * and select. The tests are table-driven: a _data function fills the rows, and the test of the
 * same name builds a fresh box for each row through makeBox(). They cover the initial range,
 * stepping with wrap-around and gaps, the verdict of validate(), and typing followed by Return.
 * Values are numbers underneath, hexadecimal digits as 0 to 15 and letters as their character
 * codes, so the texts and values in the rows have to agree on that.
 */
#include "GuiTestSupport.h"
#include "expert/cAlphabetSpinBox.h"
#include "expert/cHexSpinBox.h"
#include "expert/cLimitedHexSpinBox.h"

#include <QLineEdit>
#include <QSpinBox>
#include <QTest>

#include <memory>

namespace {

// Hex1 is a hex box narrowed to 1..15, as the remote selector is.
enum Kind { Hex, Hex1, Limited, Alpha };

// Hex1 gets its range after construction, which moves the value from 0 to 1, as setRange() pulls a
// value outside the range to the nearest limit.
std::unique_ptr<QSpinBox> makeBox(Kind kind)
{
    std::unique_ptr<QSpinBox> box;
    if (kind == Hex || kind == Hex1)
        box = std::make_unique<cHexSpinBox>();
    else if (kind == Limited)
        box = std::make_unique<cLimitedHexSpinBox>();
    else
        box = std::make_unique<cAlphabetSpinBox>();
    if (kind == Hex1)
        box->setRange(1, 15);
    return box;
}

// QAbstractSpinBox::lineEdit() is protected, so the edit field is looked up as a child. It still
// belongs to the box.
QLineEdit *editOf(QSpinBox *box)
{
    return box->findChild<QLineEdit *>();
}

// Sets the value without going through stepBy, leaving nothing selected.
void startAt(QSpinBox *box, const QString &text)
{
    // With everything selected the typed text replaces the old; Return then commits it. Callers
    // compare box->text() with the text in its final form, so letters for the hex boxes are given
    // in upper case.
    QLineEdit *edit = editOf(box);
    edit->selectAll();
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Return);
    edit->deselect();
}

// Up and Down step by 1, the page keys by 10. Any other number falls through to PageDown, so the
// rows may use only 1, -1, 10 and -10.
Qt::Key keyFor(int steps)
{
    switch (steps) {
    case 1:
        return Qt::Key_Up;
    case -1:
        return Qt::Key_Down;
    case 10:
        return Qt::Key_PageUp;
    default:
        return Qt::Key_PageDown;
    }
}

} // namespace

// Lets Kind be stored in the test table's columns. The macro has to stand outside every namespace,
// hence its place after the unnamed one.
Q_DECLARE_METATYPE(Kind)

class tst_SpinBoxes final : public QObject
{
    Q_OBJECT

private slots:
    // Runs after each row, so a dialog left open is blamed on the row that caused it.
    void cleanup() { QVERIFY(TestSupport::noModalLeft()); }

    void startsAtMinimum_data();
    void startsAtMinimum();
    void stepping_data();
    void stepping();
    void validateIsTheValidatorsVerdict_data();
    void validateIsTheValidatorsVerdict();
    void typing_data();
    void typing();
};

void tst_SpinBoxes::startsAtMinimum_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<QString>("text");
    QTest::addRow("hex") << Hex << 0 << 15 << "0";
    QTest::addRow("limited") << Limited << 1 << 15 << "1";
    // 65 is 'A' and 122 is 'z'. The codes 91 to 96 between 'Z' and 'a' are no letters, so the
    // range has a gap that stepping must jump.
    QTest::addRow("alphabet") << Alpha << 65 << 122 << "A";
}

void tst_SpinBoxes::startsAtMinimum()
{
    QFETCH(Kind, kind);
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    QFETCH(QString, text);
    const auto box = makeBox(kind);
    QCOMPARE(box->minimum(), minimum);
    QCOMPARE(box->maximum(), maximum);
    QCOMPARE(box->value(), minimum);
    QVERIFY(box->wrapping());
    QCOMPARE(box->text(), text);
}

void tst_SpinBoxes::stepping_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("start");
    QTest::addColumn<int>("steps");
    QTest::addColumn<QStringList>("shown"); // the text after each key press

    // Passing a limit lands on the opposite limit, with no remainder carried over: 9 + 10 = 19 is
    // above 15 and gives 0, and 3 - 10 = -7 gives F.
    QTest::addRow("hex up from F") << Hex << "F" << 1 << QStringList{"0", "1"};
    QTest::addRow("hex down from 0") << Hex << "0" << -1 << QStringList{"F", "E"};
    QTest::addRow("hex page up from 9") << Hex << "9" << 10 << QStringList{"0"};
    QTest::addRow("hex page down from 3") << Hex << "3" << -10 << QStringList{"F"};
    QTest::addRow("hex 1..15 up from F") << Hex1 << "F" << 1 << QStringList{"1", "2"};
    // The narrowed box is not symmetric: going up it wraps from F to 1, going down it stays at 1.
    QTest::addRow("hex 1..15 down from 1") << Hex1 << "1" << -1 << QStringList{"1", "1"};
    QTest::addRow("hex 1..15 down from 2") << Hex1 << "2" << -1 << QStringList{"1", "1"};
    QTest::addRow("limited up") << Limited << "1" << 1 << QStringList{"2", "3", "4", "D", "F", "1"};
    QTest::addRow("limited down") << Limited << "1" << -1 << QStringList{"F", "D", "4", "3", "2", "1"};
    // The allowed values are 1, 2, 3, 4, 13 and 15, and a step into a gap moves on in the same
    // direction. Up from 2 gives 12, so D; then 23 is past the end and wraps to 1. Down from F
    // gives 5, so 4; then -6 wraps to F.
    QTest::addRow("limited page up from 2") << Limited << "2" << 10 << QStringList{"D", "1"};
    QTest::addRow("limited page up from 4") << Limited << "4" << 10 << QStringList{"F"};
    QTest::addRow("limited page down from F") << Limited << "F" << -10 << QStringList{"4", "F"};
    QTest::addRow("alphabet up from Z") << Alpha << "Z" << 1 << QStringList{"a", "b"};
    QTest::addRow("alphabet down from a") << Alpha << "a" << -1 << QStringList{"Z", "Y"};
    QTest::addRow("alphabet up from z") << Alpha << "z" << 1 << QStringList{"A"};
    QTest::addRow("alphabet down from A") << Alpha << "A" << -1 << QStringList{"z"};
    // T is 84, and 94 lies in the gap, so the step ends on 'a' (97); the next gives 107, 'k'.
    // Downwards, f is 102, and 92 is moved to Z (90), then 80 is P.
    QTest::addRow("alphabet page up into the gap") << Alpha << "T" << 10 << QStringList{"a", "k"};
    QTest::addRow("alphabet page down into the gap") << Alpha << "f" << -10 << QStringList{"Z", "P"};
}

void tst_SpinBoxes::stepping()
{
    QFETCH(Kind, kind);
    QFETCH(QString, start);
    QFETCH(int, steps);
    QFETCH(QStringList, shown);
    const auto box = makeBox(kind);
    startAt(box.get(), start);
    QCOMPARE(box->text(), start);
    QLineEdit *edit = editOf(box.get());
    for (const QString &expected : shown) {
        // Clears the selection left by the previous step, so the check below sees only what this
        // key press selected.
        edit->deselect();
        QTest::keyClick(box.get(), keyFor(steps));
        QCOMPARE(box->text(), expected);
        // The next key typed replaces the character.
        QCOMPARE(edit->selectedText(), expected);
    }
}

void tst_SpinBoxes::validateIsTheValidatorsVerdict_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("input");
    QTest::addColumn<int>("state");
    const int ok = QValidator::Acceptable;
    const int partial = QValidator::Intermediate;
    const int bad = QValidator::Invalid;
    QTest::addRow("hex digit") << Hex << "7" << ok;
    QTest::addRow("hex lower case") << Hex << "e" << ok;
    QTest::addRow("hex empty") << Hex << "" << partial;
    QTest::addRow("hex two digits") << Hex << "1F" << bad;
    QTest::addRow("hex G") << Hex << "G" << bad;
    // The verdict depends on the character and not on the range; the typing rows show 0 becoming 1
    // when the entry is committed.
    QTest::addRow("hex 0 below a narrowed range") << Hex1 << "0" << ok;
    QTest::addRow("limited d") << Limited << "d" << ok;
    QTest::addRow("limited 5") << Limited << "5" << bad;
    QTest::addRow("limited E") << Limited << "E" << bad;
    QTest::addRow("limited 0") << Limited << "0" << bad;
    QTest::addRow("alphabet q") << Alpha << "q" << ok;
    QTest::addRow("alphabet empty") << Alpha << "" << partial;
    QTest::addRow("alphabet bracket between Z and a") << Alpha << "[" << bad;
    QTest::addRow("alphabet digit") << Alpha << "4" << bad;
    QTest::addRow("alphabet two letters") << Alpha << "ab" << bad;
}

void tst_SpinBoxes::validateIsTheValidatorsVerdict()
{
    QFETCH(Kind, kind);
    QFETCH(QString, input);
    QFETCH(int, state);
    const auto box = makeBox(kind);
    // validate() is public in QAbstractSpinBox but protected in QSpinBox, so the call goes through
    // the base class and still reaches the override.
    QAbstractSpinBox &base = *box;
    int pos = int(input.size());
    QString text = input;
    QCOMPARE(int(base.validate(text, pos)), state);
    // validate() takes the text by reference and could rewrite it. It must not: a lower-case "e"
    // stays as typed.
    QCOMPARE(text, input);
}

void tst_SpinBoxes::typing_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("whileEditing");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("afterEditing");

    // The hex and limited boxes keep the case as typed while editing and switch to upper case on
    // Return.
    QTest::addRow("hex b") << Hex << "b"
                           << "b" << 11 << "B";
    QTest::addRow("hex C") << Hex << "C"
                           << "C" << 12 << "C";
    // A refused key leaves the field empty, and Return then brings back the value the box had
    // before, here its minimum.
    QTest::addRow("hex G refused") << Hex << "G"
                                   << "" << 0 << "0";
    QTest::addRow("hex second digit refused") << Hex << "12"
                                              << "1" << 1 << "1";
    QTest::addRow("hex 1..15 takes 0 as 1") << Hex1 << "0"
                                            << "0" << 1 << "1";
    QTest::addRow("limited d") << Limited << "d"
                               << "d" << 13 << "D";
    QTest::addRow("limited f") << Limited << "f"
                               << "f" << 15 << "F";
    QTest::addRow("limited 5 refused") << Limited << "5"
                                       << "" << 1 << "1";
    QTest::addRow("limited E refused") << Limited << "E"
                                       << "" << 1 << "1";
    // Case counts here: 'q' and 'Q' are different values, so the text is not converted.
    QTest::addRow("alphabet q stays lower case") << Alpha << "q"
                                                 << "q" << int('q') << "q";
    QTest::addRow("alphabet Q") << Alpha << "Q"
                                << "Q" << int('Q') << "Q";
    QTest::addRow("alphabet digit refused") << Alpha << "7"
                                            << "" << int('A') << "A";
    QTest::addRow("alphabet second letter refused") << Alpha << "xy"
                                                    << "x" << int('x') << "x";
}

void tst_SpinBoxes::typing()
{
    QFETCH(Kind, kind);
    QFETCH(QString, typed);
    QFETCH(QString, whileEditing);
    QFETCH(int, value);
    QFETCH(QString, afterEditing);
    const auto box = makeBox(kind);
    QLineEdit *edit = editOf(box.get());
    // Clear the box first, as an operator would with Backspace, so a refused key leaves it empty.
    edit->selectAll();
    QTest::keyClick(box.get(), Qt::Key_Backspace);
    QCOMPARE(edit->text(), QString());
    QTest::keyClicks(box.get(), typed);
    QCOMPARE(edit->text(), whileEditing);
    // Return commits the entry, so the value and the final text are compared only after it.
    QTest::keyClick(box.get(), Qt::Key_Return);
    QCOMPARE(box->value(), value);
    QCOMPARE(box->text(), afterEditing);
}

QTEST_MAIN(tst_SpinBoxes)
#include "tst_spinboxes.moc"
