// Text helpers of the renderers.
#include "render/render_text.h"

#include <cmath>
#include <cstdint>

#include "host/core/text.h"

namespace render {

// Turns field names into captions and fits strings and numbers to cell widths. Numbers first try a
// short path that takes digits from a 64-bit integer, and go to host::formatNumber when that path
// declines, so both must yield the same text. The number functions that return a string wrap the
// ones that append to the caller's string. No state is kept between calls.
std::string properCase(std::string_view s) {
  std::string out(s);
  bool wordStart = true;
  for (char& c : out) {
    c = wordStart ? host::asciiUpper(c) : host::asciiLower(c);
    wordStart = c == ' ';
  }
  return out;
}

std::string captionOf(std::string_view fieldName) {
  std::string spaced(fieldName);
  // Underscores must become blanks before properCase runs, since only a blank starts a new word
  // there: otherwise FIRST_NAME would give First_name.
  for (char& c : spaced)
    if (c == '_') c = ' ';
  return properCase(spaced);
}

std::string padRight(std::string_view s, size_t width) {
  if (s.size() >= width) return std::string(s.substr(0, width));
  std::string out(s);
  out.append(width - s.size(), ' ');
  return out;
}

std::string padLeft(std::string_view s, size_t width) {
  if (s.size() >= width) return std::string(s.substr(0, width));
  std::string out(width - s.size(), ' ');
  out.append(s);
  return out;
}

std::string padCentre(std::string_view s, size_t width) {
  if (s.size() >= width) return std::string(s.substr(0, width));
  size_t left = (width - s.size()) / 2;
  std::string out(left, ' ');
  out.append(s);
  out.append(width - s.size() - left, ' ');
  return out;
}

namespace {

constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8, 1e9,
                                   1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};

// Writes the number as host::formatNumber does when its rounded digits fit in an exact integer
// (below 10^15 in all); false otherwise, for the general routine to take over.
bool appendShortNumber(std::string& out, double value, int decimals) {
  // Both false returns come before anything is appended, so the caller can add the general form to
  // an unchanged out.
  if (decimals < 0 || decimals > 9 || !std::isfinite(value)) return false;
  // The rounding of host::roundHalfAway: half away from zero after a nudge of a few ulps.
  double scaled = value * kPowersOfTen[decimals];
  // A product can land just below a half: 1.005 * 100 gives 100.49999999999999, which the nudge
  // lifts past 100.5, so it rounds to 101 and is written 1.01.
  scaled += std::copysign(std::fabs(scaled) * 4e-16, scaled);
  const double rounded = std::round(scaled);
  if (std::fabs(rounded) >= 1e15) return false;
  int64_t units = int64_t(rounded);
  // The sign is taken after rounding, so -0.004 with 2 decimals is written 0.00 without a minus.
  const bool negative = units < 0;
  uint64_t magnitude = negative ? uint64_t(-units) : uint64_t(units);
  char digits[32];
  int n = 0;
  // Collects digits lowest first until at least decimals + 1 exist: 0.05 with 2 decimals yields 5,
  // 0, 0 and reads 0.05.
  do {
    digits[n++] = char('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude || n <= decimals);
  if (negative) out += '-';
  for (int i = n - 1; i >= 0; --i) {
    out += digits[i];
    if (i == decimals && decimals > 0) out += '.';
  }
  return true;
}

}  // namespace

void appendPlainNumber(std::string& out, double value, int decimals) {
  if (!appendShortNumber(out, value, decimals)) out += host::formatNumber(value, decimals);
}

void appendFixedNumber(std::string& out, double value, int width, int decimals) {
  const size_t start = out.size();
  appendPlainNumber(out, value, decimals);
  const size_t length = out.size() - start;
  // Only the text just appended is measured; what out held before does not count towards width.
  if (width > 0 && length < size_t(width)) out.insert(start, size_t(width) - length, ' ');
}

void appendPadRight(std::string& out, std::string_view s, size_t width) {
  if (s.size() >= width) {
    out.append(s.substr(0, width));
  } else {
    out.append(s);
    out.append(width - s.size(), ' ');
  }
}

std::string plainNumber(double value, int decimals) {
  std::string out;
  appendPlainNumber(out, value, decimals);
  return out;
}

std::string fixedNumber(double value, int width, int decimals) {
  std::string out;
  appendFixedNumber(out, value, width, decimals);
  return out;
}

bool isNumericType(char type) {
  return type == 'N' || type == 'F' || type == 'B' || type == 'Y' || type == 'I';
}

}  // namespace render
