/*
 * Supplies sixteen digits without gaps, so stepping up from F (15) wraps to 0.
 */
#include "expert/cHexSpinBox.h"

cHexSpinBox::cHexSpinBox(QWidget *parent) : cSymbolSpinBox(QStringLiteral("0123456789ABCDEF"), Value::HexDigit, parent)
{}
