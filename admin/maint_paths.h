// Where the maintenance pages may read and write files: inside the start directory or the web
// root only, judged by real paths (every symbolic link resolved), so that neither ".." nor a
// link leads out. Uploads also never write a program, a page the server runs, a settings file
// or a table.
#pragma once

#include <string>
#include <vector>

namespace admin {

// The real path of an existing file inside one of roots; empty when it is missing, not a
// regular file, or outside every root.
std::string confinedFile(const std::vector<std::string>& roots, const std::string& path);
// The real path of an existing folder inside one of roots (a root itself counts); empty else.
std::string confinedFolder(const std::vector<std::string>& roots, const std::string& path);

// Is name (without folders) one an upload may write into folder? Refused: empty names, "." and
// "..", names with a separator, programs and what the server runs or reads as settings (by
// extension), and an existing entry that is a link, not a regular file, or executable.
bool isUploadableName(const std::string& folder, const std::string& name, std::string& why);

}  // namespace admin
