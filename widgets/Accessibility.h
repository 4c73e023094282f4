#pragma once

class QLabel;
class QString;
class QWidget;

// What a screen reader reads of the windows. Qt names a control after the label whose buddy it is;
// these make that hold for combo boxes too (on Linux Qt reads a combo box's value as its name), and
// give a top-level window of a plain widget the role of a window rather than of a filler.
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

} // namespace Accessibility
