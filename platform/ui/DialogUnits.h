#pragma once

#include <QFont>
#include <QRect>

// The horizontal and vertical base units of a dialog font, in pixels.
struct DialogBaseUnits {
    int x = 0;
    int y = 0;
};

// Base units as the platform's dialog manager measures them: the average width of the 52
// letters A-Z a-z, rounded half up, and the font's height from its OS/2 usWinAscent and
// usWinDescent.
DialogBaseUnits BaseUnitsOf(const QFont& font);

// number * numerator / denominator, rounded to the nearest integer, halves away from zero.
int MulDiv(int number, int numerator, int denominator);

// A rectangle in dialog units as pixels: x * baseX / 4 and y * baseY / 8, each value on its own.
QRect MapDialogRect(const QRect& dialogUnits, DialogBaseUnits base);
