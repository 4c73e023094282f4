#pragma once

#include "expert/cSymbolSpinBox.h"

// One letter, upper or lower case (different values), stepping round A..Z, a..z.
class cAlphabetSpinBox final : public cSymbolSpinBox
{
    Q_OBJECT

public:
    explicit cAlphabetSpinBox(QWidget *parent = nullptr);
};
