// RostaviaAppServer: the application's server — its settings file and classes, its business
// objects, and its routes: by the first query-string parameter (RVPROCESS, QXMAINT), else by the
// requested file's extension (drav; vx*, the compiled-page extension; qxsoap), else unhandled.
#pragma once

#include "host/core/object.h"
#include "server/server.h"

namespace app {

class RostaviaAppServer : public server::qxServer {
  HOST_CLASS(RostaviaAppServer, server::qxServer)
 public:
  // Business objects of the member and phones tables, created at start when their classes are
  // registered; shared by all requests.
  host::Ref<host::Object> oMember;
  host::Ref<host::Object> oPhones;
  // The list page's banners (data/qxBanners), kept for the server's life so that its pages
  // rotate through them.
  host::Ref<host::Object> oBanner;

 protected:
  bool SetServerEnvironment() override;
  void SetServerProperties() override;
};

// Registers the application's classes (server, settings).
void registerApplicationClasses();

}  // namespace app
