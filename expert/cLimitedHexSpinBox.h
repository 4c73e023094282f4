#pragma once

#include "expert/cSymbolSpinBox.h"

// One hexadecimal digit out of 1, 2, 3, 4, D and F, stepping round through those six.
class cLimitedHexSpinBox final : public cSymbolSpinBox
{
    Q_OBJECT

public:
    explicit cLimitedHexSpinBox(QWidget *parent = nullptr);
};
