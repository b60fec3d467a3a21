/*
 * Scales layout measures in integers, with MulDiv doing the rounding for ScaleToTextHeight.
 */
#include "LayoutScale.h"

#include <cstdint>

int MulDiv(int AValue, int ANumerator, int ADenominator) {
  // 64 bits hold the product of any two ints.
  const std::int64_t Product = std::int64_t{AValue} * ANumerator;
  const std::int64_t Denominator = ADenominator < 0 ? -std::int64_t{ADenominator} : ADenominator;
  const std::int64_t Signed = ADenominator < 0 ? -Product : Product;
  const std::int64_t Half = Denominator / 2;
  // Division truncates toward zero, so a negative is rounded by magnitude: -5 * 1 / 2 gives -((5 +
  // 1) / 2) = -3.
  const std::int64_t Rounded = Signed >= 0 ? (Signed + Half) / Denominator : -((-Signed + Half) / Denominator);
  return static_cast<int>(Rounded);
}

int ScaleToTextHeight(int AValue, int AMeasuredHeight) {
  if (AMeasuredHeight == DesignTextHeight) return AValue;
  return MulDiv(AValue, AMeasuredHeight, DesignTextHeight);
}
