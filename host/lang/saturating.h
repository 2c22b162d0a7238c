// Numbers of the language as C++ integers, saturating at the integer's range: converting a
// double beyond it is undefined, and script values reach these conversions unchecked.
#pragma once

#include <cstdint>

namespace host::lang {

// NaN gives 0.
inline int saturatingInt(double d) {
  if (!(d == d)) return 0;
  if (d >= 2147483647.0) return 2147483647;
  if (d <= -2147483648.0) return -2147483647 - 1;
  return int(d);
}

inline int64_t saturatingInt64(double d) {
  if (!(d == d)) return 0;
  if (d >= 9.2e18) return int64_t(9.2e18);
  if (d <= -9.2e18) return -int64_t(9.2e18);
  return int64_t(d);
}

}  // namespace host::lang
