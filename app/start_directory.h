// The application's start directory: created when missing with its web root, and the
// connector's settings file vx.ini read from it (written with defaults the first time).
#pragma once

#include <optional>
#include <string>

#include "app/sample_data.h"
#include "hosting/application.h"

namespace app {

using StartDirectory = hosting::StartDirectory;

// Creates what is missing: the directory, wwwroot/ and wwwroot/output/, the private request
// directory temp/, vx.ini and RostaviaApp.ini with their defaults, and the application's pages
// (html/, the web root's styles) from the program's resources. Existing files are kept.
// A new directory's member table gets sampleMembers sample members.
std::optional<StartDirectory> prepareStartDirectory(const std::string& dir, std::string* error,
                                                    int sampleMembers = kSampleMembers);

// The pages and files the program ships, beside the program as resources/.
std::string resourceDirectory();
// Copies the files of from (the program's resources by default) that startPath lacks.
bool copyMissingResources(const std::string& startPath, std::string* error,
                          const std::string& from = resourceDirectory());

}  // namespace app
