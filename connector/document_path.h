// The file a request path names under the document root.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace connector {

// root: absolute and normalised, without a trailing separator. The path joined to the root and
// normalised (dot segments resolved, backslashes taken as separators); none when it leads out
// of the root. A path with nothing to resolve, as nearly every request's is, is only joined.
std::optional<std::string> documentPath(const std::string& root, std::string_view path);

}  // namespace connector
