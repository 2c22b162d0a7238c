// A file-less in-process server whose administrator mail goes to a test SMTP server.
#pragma once

#include <string>

#include "host/core/object.h"
#include "server/server.h"

namespace varnex::testing {

// Started under the current runtime in dir; false from Init leaves it null.
inline host::Ref<server::qxServer> startMailingServer(const std::string& dir,
                                                      const std::string& mailServer,
                                                      bool mailOn = true) {
  auto s = host::make<server::qxServer>();
  s->lComObject = true;
  s->lShowServerForm = false;
  s->lLogToFile = false;
  s->setStartPath(dir);
  s->cTempFilePath = dir + "/";
  if (!s->Init()) return {};
  auto config = host::make<host::Empty>();
  config->addProperty("lAdminSendErrorEmail", host::Value(mailOn));
  config->addProperty("cAdminEmail", host::Value("admin@example.org"));
  config->addProperty("cAdminMailServer", host::Value(mailServer));
  s->oConfig = config;
  return s;
}

}  // namespace varnex::testing
