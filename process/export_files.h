// Export files (spreadsheets, PDF reports): written outside the web root, below the start
// directory's private folder exports/, one folder per session, and served only to the session
// that made them (qxProcess::SendExport).
//
// A file's name is the day it was made (yyyymmdd), an underscore and 22 letters and digits from
// the random source (about 131 bits), then its extension: nobody finds a file by guessing, and a
// session's folder answers only to that session's id. Files older than the export age are
// removed by the housekeeping timer (removeOldExports).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace process {

inline constexpr std::string_view kExportFolder = "exports";
inline constexpr int kExportRandomLength = 22;

struct ExportFile {
  std::string path;  // where to write it
  std::string name;  // what the download link names
};

// A fresh file name for an export of sessionId with extension (".xls", ".pdf"); its folder is
// created private (0700). Nothing when the session id is not letters and digits or no random
// name or folder could be made; error says why.
std::optional<ExportFile> newExportFile(const std::string& startPath, const std::string& sessionId,
                                        std::string_view extension, std::string* error = nullptr);

// The path of the export name of sessionId when it exists; empty for a name of another form, of
// another session or of a file that is gone.
std::string exportFilePath(const std::string& startPath, const std::string& sessionId,
                           std::string_view name);

// Removes the exports last written more than maxAgeSeconds ago and the session folders they
// leave empty; the number of files removed.
int removeOldExports(const std::string& startPath, int64_t maxAgeSeconds);

// The content type a download of the export name is sent with.
std::string_view exportContentType(std::string_view name);

}  // namespace process
