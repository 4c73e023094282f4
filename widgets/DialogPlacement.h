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

// Before its first showing: a secondary window without a stored position opens beside `main` on
// main's screen; one with a stored position stays there unless that lies off every screen.
// (WindowPlacement::besideMainWindow and WindowPlacement::onScreen, for a window not yet framed.)
void placeBesideMainWindow(QWidget *window, const QWidget *main);
void keepOnScreen(QWidget *window);
// One of the two above, for a window whose position was (`stored`) or was not read from the file.
void placeSecondaryWindow(QWidget *window, const QWidget *main, bool stored);

// After a window's showing, when its frame (title bar included) would stand past the screen area:
// made no larger than the area (as far as its minimum size allows) and moved inside it. Where the
// window system has not framed it yet, the frame of `framed` stands in for its own.
void keepWholeOnScreen(QWidget *window, const QWidget *framed);
