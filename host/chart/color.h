// Colours of the chart space: named colours (the HTML colour names) and "#RRGGBB" text.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace host::chart {

struct Color {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Color&) const = default;
  // The colour mixed towards white (amount > 0) or black (amount < 0), amount in -1..1.
  Color shade(double amount) const;
};

// A colour name without regard to case ("DarkRed", "lightyellow"), "#RRGGBB" or "#RGB";
// nullopt for anything else.
std::optional<Color> parseColor(std::string_view text);

// Colour i of the palette used where no colour is set (pie slices, series past the sixth).
Color paletteColor(size_t i);

}  // namespace host::chart
