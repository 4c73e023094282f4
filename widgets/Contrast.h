#pragma once

#include <QColor>

// Colours the program picks itself, kept legible on whatever palette the desktop gives: the contrast
// of two colours as the accessibility guidelines measure it (WCAG 2: 1 to 21), and a colour moved
// towards black or white, hue kept, until it reads on its background.
namespace Contrast {

// Text against its background.
constexpr double textMinimum = 4.5;

double luminance(const QColor &colour);
double ratio(const QColor &a, const QColor &b);
// `wanted` as it is when it reaches `minimum` against `background`, else mixed with black or white
// (whichever the background stands further from) just far enough.
QColor readable(const QColor &wanted, const QColor &background, double minimum = textMinimum);
// The same against both backgrounds of the application palette's list and table rows (plain and
// alternate).
QColor readableOnBase(const QColor &wanted);

} // namespace Contrast
