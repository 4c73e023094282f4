/*
 * Supplies letters by character code; stepping up from Z (90) reaches 91, a gap, and lands on a
 * (97).
 */
#include "expert/cAlphabetSpinBox.h"

cAlphabetSpinBox::cAlphabetSpinBox(QWidget *parent)
    : cSymbolSpinBox(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"), Value::CharCode, parent)
{}
