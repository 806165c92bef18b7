// Test matrices of every data type with distinct, recognisable elements,
// for the tests that write files through the object layer and read them
// back.
#ifndef TESTS_COMMON_MATRIX_SUPPORT_H
#define TESTS_COMMON_MATRIX_SUPPORT_H

#include "kestrin.h"

namespace testmatrices {

inline constexpr SdifDataTypeE kAllTypes[] = {eDataFloat4, eDataFloat8, eDataInt1,  eDataInt2, eDataInt4,
                                              eDataUInt1,  eDataUInt2,  eDataUInt4, eDataText};

// Element (r, c): distinct per position and base, negative where signed,
// fractional for floats, letters for text.
inline double Element(SdifDataTypeE type, int base, int r, int c, int cols) {
  int const n = base + r * cols + c;
  switch (type) {
    case eDataFloat4:
    case eDataFloat8: return n + 0.25;
    case eDataInt1:
    case eDataInt2:
    case eDataInt4: return (c % 2) ? -(n % 100) : n % 100;
    case eDataText: return 'a' + n % 26;
    default: return n % 200;
  }
}

inline Kestrin::SDIFMatrix Matrix(char const* sig, int rows, int cols,
                                  SdifDataTypeE type = eDataFloat8, int base = 1) {
  Kestrin::SDIFMatrix m(sig, rows, cols, type);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) m.Set(r, c, Element(type, base, r, c, cols));
  return m;
}

}  // namespace testmatrices

#endif
