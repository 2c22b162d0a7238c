// Text helpers of the renderers.
#include "render/render_text.h"

#include "host/core/text.h"

namespace render {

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

std::string plainNumber(double value, int decimals) { return host::formatNumber(value, decimals); }

std::string fixedNumber(double value, int width, int decimals) {
  std::string digits = host::formatNumber(value, decimals);
  if (width <= 0 || digits.size() >= size_t(width)) return digits;
  return std::string(size_t(width) - digits.size(), ' ') + digits;
}

bool isNumericType(char type) {
  return type == 'N' || type == 'F' || type == 'B' || type == 'Y' || type == 'I';
}

}  // namespace render
