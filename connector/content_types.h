// Content types of static files by extension.
#pragma once

#include <string>
#include <string_view>

namespace connector {

// The type for a file extension (without the dot, any case); empty when the extension is not a
// known static type.
std::string_view contentTypeFor(std::string_view extension);

}  // namespace connector
