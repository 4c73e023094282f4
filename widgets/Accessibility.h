#pragma once

class QColor;
class QLabel;
class QPalette;
class QString;
class QWidget;

// What a screen reader and a keyboard user get of the windows. Qt names a control after the label whose buddy it is;
// these make that hold for combo boxes too (on Linux Qt reads a combo box's value as its name), and
// give a top-level window of a plain widget the role of a window rather than of a filler. Once the
// keyboard is used (Tab, a shortcut, any key), the control with the focus gets a ring of its own,
// whatever moved the focus there, at 3:1 against the unfocused border; a click hides it again.
namespace Accessibility {

// Makes `label` name `control` (its buddy; the label's shortcut letter, if any, then focuses it).
void label(QLabel *label, QWidget *control);
// A new label on `parent` showing `text` that names `control`.
QLabel *labelFor(const QString &text, QWidget *control, QWidget *parent);
// A name for a control that has no label beside it.
void name(QWidget *control, const QString &name);
// Installs the program's own accessibility interfaces; every call after the first does nothing. Qt
// keeps the interface it first made for a widget, so this comes right after the application is made;
// the functions above call it as well.
void install();

// The colour of the focus ring on `palette`: the highlight, darkened or lightened until it stands at 3:1
// against the window, the field background and the border a control has without the focus.
QColor focusRingColour(const QPalette &palette);
// The border of a control without the focus, as the common styles draw it.
QColor unfocusedBorder(const QPalette &palette);
// Where the focus ring is drawn now (null while the mouse was used last, or nothing has the focus).
QWidget *focusRingTarget();

} // namespace Accessibility
