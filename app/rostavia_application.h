// RostaviaApp as the hosting layer runs it: its server, classes, start directory and commands.
#pragma once

#include "hosting/application.h"

namespace app {

hosting::Application rostaviaApplication();

}  // namespace app
