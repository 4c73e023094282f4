#pragma once

class QDialog;
class QWidget;

// The About box: logo, product and version line, company line, one OK button. Fixed size,
// placed over `parent`; the caller runs it.
QDialog *createAboutDialog(QWidget *parent);
