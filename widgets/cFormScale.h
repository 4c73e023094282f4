#pragma once

#include <QRect>
#include <QSize>

class QFont;
class QWidget;

// The fixed forms were drawn in pixels for a small dialog font (8 pt at 96 dpi). Desktops use wider
// and taller fonts, so every position and size of a form is stretched by how much the font in use
// is wider (x) and taller (y) than that one. At that font, or a smaller one, the factors are exactly 1
// and a form keeps its drawn geometry.
class cFormScale
{
public:
    cFormScale() = default;
    explicit cFormScale(const QFont &font);
    // As above, but never so large that a window drawn at size `drawn` outgrows the screen area
    // `available` (with room for its frame): a wide form on a small screen stays reachable.
    cFormScale(const QFont &font, const QSize &drawn, const QRect &available);
    // The factors for the font `window` shows its captions in, capped by the screen it opens on;
    // `window` still has its drawn size.
    static cFormScale of(const QWidget *window);
    // As `of`, but a form that would not fit the screen area `available` even at its drawn size (a
    // small or strongly scaled screen) shrinks below it, and so does the font of `window`, so every
    // caption stays whole at the smaller size. `window` still has its drawn size.
    static cFormScale fitted(QWidget *window);
    static cFormScale fitted(QFont *font, const QSize &drawn, const QRect &available);

    qreal xFactor() const { return sx; }
    qreal yFactor() const { return sy; }
    int x(int value) const;
    int y(int value) const;
    QSize size(const QSize &size) const;
    QRect rect(const QRect &rect) const;

    // Stretches a form built at its drawn geometry: the geometry of every widget placed by hand (its
    // parent has no layout) and every fixed width or height. Composite widgets (combo and spin boxes,
    // tables, menus) are not entered: Qt lays out their insides from the font itself.
    void apply(QWidget *root) const;

private:
    cFormScale(qreal x, qreal y) : sx(x), sy(y) {}
    static cFormScale measuredFit(QFont *font, const QSize &drawn, const QRect &available);

    qreal sx = 1.0;
    qreal sy = 1.0;
};
