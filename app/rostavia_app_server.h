// RostaviaAppServer: the application's server — its settings file and classes, its business
// objects, and its routes: by the first query-string parameter (RVPROCESS, QXMAINT), else by the
// requested file's extension (drav; vx*, the compiled-page extension; qxsoap), else unhandled.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <string>

#include "host/core/object.h"
#include "host/data/cursor.h"
#include "host/data/sql_link_pool.h"
#include "server/server.h"

namespace app {

inline constexpr std::chrono::seconds kCityListMaxAge{5};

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

  // With cSQLConnectString: the database that keeps the sessions and the member tables (its
  // connections are the process's pool's); an empty connect string without.
  const host::data::SqlLinkSettings& database() const { return database_; }

  // The search's city list as markup, by the city chosen, made again only when the member table
  // changed (the grouping query over every member costs more than the rest of the list page).
  // On a database, where other nodes change it unseen: made again after kCityListMaxAge, or at
  // once when this process wrote a member.
  struct CityListCache {
    host::data::Cursor::ChangeMark mark;
    std::chrono::steady_clock::time_point madeAt{};
    uint64_t writesSeen = 0;
    std::map<std::string, std::string> bySelection;
  } cityListCache;

 protected:
  bool SetServerEnvironment() override;
  void SetServerProperties() override;

 private:
  host::data::SqlLinkSettings database_;
};

// Registers the application's classes (server, settings).
void registerApplicationClasses();

}  // namespace app
