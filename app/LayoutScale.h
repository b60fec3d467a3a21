#pragma once
// The window was laid out with a font whose text "0" is 13 pixels high. When
// the font we use measures otherwise, places, sizes, font heights and the
// client area are all scaled by the measured height over 13, so text keeps
// fitting its controls.

/// The text height the layout was designed for.
constexpr int DesignTextHeight = 13;

/// AValue * ANumerator / ADenominator, rounded to the nearest integer with
/// halves away from zero (the classic MulDiv); ADenominator must not be 0.
int MulDiv(int AValue, int ANumerator, int ADenominator);

/// AValue from the layout, scaled for a font whose "0" is AMeasuredHeight high.
/// Unchanged when AMeasuredHeight is the design height.
int ScaleToTextHeight(int AValue, int AMeasuredHeight);
