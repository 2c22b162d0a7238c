// The content of files read again and again (page templates), kept per thread and read anew
// when the file changes.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace host::sys {

// As readFile (the name resolved without regard to case); null when the file cannot be read.
// A file is kept only once its last change is a few seconds old, so that a change within one
// tick of the file system's clock, which may leave its size and times as they were, is read.
std::shared_ptr<const std::string> readFileCached(std::string_view path);

}  // namespace host::sys
