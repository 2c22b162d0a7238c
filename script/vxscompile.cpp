// vxscompile: converts and compiles the script pages matching a wildcard.
#include "script/vxscompile.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "host/core/object.h"
#include "host/sys/file_io.h"
#include "host/sys/path.h"
#include "script/host_script.h"

// Splits spec into a directory and a pattern, lists the matches first and only then converts them.
// The files generated beside the pages therefore cannot enter the walk.
std::string vxscompile(std::string_view spec, int* pages) {
  std::string dir = host::sys::justPath(spec);
  std::string pattern = host::sys::justFileName(spec);
  std::string root = host::sys::resolvePath(dir.empty() ? std::string(".") : dir);
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  // A directory that cannot be opened leaves ec set, so the loop never runs and the count stays 0.
  for (std::filesystem::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file(ec) &&
        host::sys::wildcardMatch(pattern, it->path().filename().string()))
      files.push_back(it->path());
  }
  // Directory order is unspecified; sorting makes the order of the error text repeatable.
  std::sort(files.begin(), files.end());
  if (pages) *pages = int(files.size());

  std::string errors;
  for (const auto& file : files) {
    auto script = host::make<qxHostScript>();
    script->cFileName = file.string();
    script->ConvertPage();
    // A page whose conversion failed is not compiled, and the remaining pages still get their
    // turn.
    if (script->lastError().failed()) {
      errors += "*********** " + script->cFileName + " Errors *************\r\n";
      errors += script->lastError().message + "\r\n\r\n";
      continue;
    }
    script->CompilePage();
    errors += script->cCompileErrors;
  }
  return errors;
}
