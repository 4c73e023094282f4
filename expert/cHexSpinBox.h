#pragma once

#include "expert/cSymbolSpinBox.h"

// One hexadecimal digit, shown in upper case, stepping round from F to 0 and back.
class cHexSpinBox final : public cSymbolSpinBox
{
    Q_OBJECT

public:
    explicit cHexSpinBox(QWidget *parent = nullptr);
};
