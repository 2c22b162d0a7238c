// The application's start directory: created when missing with its web root, and the
// connector's settings file vx.ini read from it (written with defaults the first time).
#pragma once

#include <optional>
#include <string>

#include "connector/config.h"

namespace app {

struct StartDirectory {
  std::string path;                   // absolute, with a trailing separator
  connector::Config connectorConfig;  // vx.ini over the defaults for this directory
};

std::optional<StartDirectory> prepareStartDirectory(const std::string& dir, std::string* error);

}  // namespace app
