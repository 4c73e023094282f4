#pragma once

#include <QList>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

class QTableView;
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

// What a dialog of inside size `size` is moved to (QWidget::move) for the rule above. Before the window
// manager has framed it its own `margins` are empty: those of its opener's window (`openerMargins`)
// stand in for its frame's size; and a dialog already on the screen (`shown`) but not yet framed is
// moved by its inside, one never shown or framed by its frame.
QPoint dialogMovePosition(Placement variant, const QRect &opener, const QSize &size, const QMargins &margins,
                          const QMargins &openerMargins, bool shown, const QRect &available, int xShift = 0);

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

// Column widths that fit `room` pixels: each column gives up a share of what it has beyond its
// `floors` entry (its header text), in proportion to that surplus. Where even the floors do not fit,
// the floors. Widths that fit already come back unchanged.
QList<int> fittedColumnWidths(const QList<int> &widths, const QList<int> &floors, int room);
// The same for the shown columns of `table`, against the width of its viewport.
void fitColumnsToView(QTableView *table, int room);
