// Request paths joined to the document root.
#include "connector/document_path.h"

#include "host/sys/path.h"

namespace connector {
namespace {

// Starts with a separator and has no backslash, empty segment or dot segment: joining it to
// the root is its normal form.
bool needsNoResolving(std::string_view path) {
  if (path.empty() || path[0] != '/') return false;
  for (size_t i = 0; i < path.size(); ++i) {
    if (path[i] == '\\') return false;
    if (path[i] != '/' || i + 1 == path.size()) continue;
    size_t end = path.find('/', i + 1);
    std::string_view segment =
        path.substr(i + 1, end == std::string_view::npos ? end : end - i - 1);
    if (segment.empty() || segment == "." || segment == "..") return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> documentPath(const std::string& root, std::string_view path) {
  if (root.size() > 1 && needsNoResolving(path)) return root + std::string(path);
  std::string joined = root;
  joined.append(path);
  std::string physical = host::sys::fullPath(joined);
  if (!host::sys::isInside(root, physical)) return std::nullopt;
  return physical;
}

}  // namespace connector
