// Paths as the framework writes them: "\" and "/" are both separators, and a name that does not
// exist as written is found component by component without regard to case.
#pragma once

#include <string>
#include <string_view>

namespace host::sys {

// A message fit for a page: every absolute path in it ("/srv/app/data/member.db") cut to its
// last component ("member.db"), so that a page never tells where the files live.
std::string withoutDirectories(std::string_view message);

// Turns every "\" into "/".
std::string normalizeSeparators(std::string_view path);

// The path of an existing file or directory that the given path names without regard to case
// (HTML\Login.HTM finds html/login.htm). A path that exists as written is returned normalised;
// when some component cannot be found, the normalised path is returned unchanged, so that
// creating the file works as the caller meant.
std::string resolvePath(std::string_view path);

bool fileExists(std::string_view path);       // a regular file (after resolvePath)
bool directoryExists(std::string_view path);  // a directory (after resolvePath)

// Directory with a trailing separator ("a/b" -> "a/b/"); empty stays empty.
std::string addTrailingSeparator(std::string_view dir);
std::string justPath(std::string_view path);       // "a/b/c.txt" -> "a/b"
std::string justFileName(std::string_view path);   // -> "c.txt"
std::string justExtension(std::string_view path);  // -> "txt"
std::string justStem(std::string_view path);       // -> "c"
std::string forceExtension(std::string_view path, std::string_view ext);
std::string forcePath(std::string_view path, std::string_view dir);
// Absolute form of a path against the current directory, with "." and ".." folded.
std::string fullPath(std::string_view path);

// Is child inside (or equal to) root after both are made absolute and folded? Used wherever an
// outside name must not escape a directory.
bool isInside(std::string_view root, std::string_view child);

}  // namespace host::sys
