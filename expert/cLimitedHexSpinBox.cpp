/*
 * Supplies six digits with gaps: up from 4 gives D (13), down from D gives 4.
 */
#include "expert/cLimitedHexSpinBox.h"

cLimitedHexSpinBox::cLimitedHexSpinBox(QWidget *parent)
    : cSymbolSpinBox(QStringLiteral("1234DF"), Value::HexDigit, parent)
{}
