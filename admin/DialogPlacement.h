#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

// Where a dialog opens relative to the window that opened it.
enum class Placement {
    CentredUpperQuarter,   // horizontally centred, top a quarter down the opener
    LeftVerticallyCentred, // opener's left edge, vertically centred
    TopLeft,               // opener's top-left corner
};

// First position of a dialog of frame size `dialog` for an opener with frame geometry `opener`,
// shifted by `xShift`, then kept inside `available` (8 pixels short of its right edge).
QPoint dialogPosition(Placement variant, const QRect &opener, const QSize &dialog, const QRect &available,
                      int xShift = 0);

// Moves `dialog` by the rule above, with the available geometry of the screen showing `opener`.
void placeDialog(QWidget *dialog, const QWidget *opener, Placement variant, int xShift = 0);
