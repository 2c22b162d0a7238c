// Text helpers of the renderers: proper case, padding and the fixed-width number forms that
// table cells and listings use.
#pragma once

#include <string>
#include <string_view>

#include "host/core/text.h"
#include "host/core/value.h"

namespace render {

// First letter of each blank-separated word upper case, the rest lower case.
std::string properCase(std::string_view s);
// A field name as a caption: underscores turned into blanks, in proper case.
std::string captionOf(std::string_view fieldName);

// Padded with blanks or cut to width: text left-aligned, right-aligned, or centred (the extra
// blank of an odd remainder goes to the right).
std::string padRight(std::string_view s, size_t width);
std::string padLeft(std::string_view s, size_t width);
std::string padCentre(std::string_view s, size_t width);

// The number rounded to decimals and right-aligned in width. A number that needs more room
// than width is written in full rather than replaced by a mark, so no value is ever hidden.
std::string fixedNumber(double value, int width, int decimals);
// fixedNumber without its leading blanks: the number rounded to decimals.
std::string plainNumber(double value, int decimals);

// The same forms appended to out, without temporary strings: the renderers' inner loops.
void appendPlainNumber(std::string& out, double value, int decimals);
void appendFixedNumber(std::string& out, double value, int width, int decimals);
void appendPadRight(std::string& out, std::string_view s, size_t width);

// Is the value a number of one of the five numeric field types or an integer (N F B Y I)?
bool isNumericType(char type);

}  // namespace render
