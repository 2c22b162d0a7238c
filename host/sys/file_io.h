// Whole-file reads and writes, and deleting files by pattern and age.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace host::sys {

// The whole content of a file (name resolved without regard to case); nullopt when it cannot
// be read.
std::optional<std::string> readFile(std::string_view path);

// Writes data as the file's whole content (or appends). The write goes to a temporary file that
// replaces the target by rename, so readers never see a half-written file; appends write in
// place. Returns false when the file cannot be written; an existing file is then unchanged.
bool writeFile(std::string_view path, std::string_view data, bool append = false);

// Deletes the regular files matching a wildcard pattern ("dir/*.tmp", "?" and "*" in the file
// name part) whose last change is at least minAgeSeconds old. Returns how many were deleted.
int deleteFiles(std::string_view pattern, double minAgeSeconds = 0);

// Deletes the temporary files that writeFile leaves when its process is killed mid-write
// ("NAME.tmp<pid>_<n>") in a directory, for processes that no longer exist. Returns how many.
int deleteTempFilesOfEndedProcesses(std::string_view dir);

// Does a file name match a wildcard pattern ("*" and "?"), without regard to case?
bool wildcardMatch(std::string_view pattern, std::string_view name);

}  // namespace host::sys
