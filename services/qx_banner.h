// qxBanner: banners picked from a shared banner table (at random or in rotation within a type,
// skipping those at their display limit), their displays and clicks counted, an optional log of
// both, and the administration page that adds, edits, deletes and reindexes them.
//
// The banner table (cDataPath + cBannerFile) and the log table (the same name + "_LOG") are free
// tables created on first use and kept open shared in the runtime's work areas under cAlias and
// cAlias + "_LOG". Every counter is raised by an addition in the write itself, never read and
// written back, so displays and clicks from any number of server processes are counted exactly:
// a click or a display of a limited banner by one write under the record lock, a display of an
// unlimited one through the table's write gate, in a round shared with other servers' displays.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host/core/error.h"
#include "host/core/object.h"
#include "host/core/value.h"
#include "host/data/field.h"

namespace host::data {
class Cursor;
}

namespace services {

// The fields of the banner table and of its log, in table order.
const host::data::FieldList& bannerFields();
const host::data::FieldList& bannerLogFields();

class qxBanner : public host::Custom {
  HOST_CLASS(qxBanner, host::Custom)
 public:
  std::string cBannerFile = "qxBanners";
  std::string cAlias = "qxbanners";
  std::string cDataPath;
  int nCurrentBanner = 1;
  bool lAutoClose = false;
  bool lASP = false;
  bool lLogHits = false;
  bool lLogClicks = false;
  host::Ref<host::Object> oRequest;
  host::Ref<host::Object> oContext;
  std::string cBaseUrl = "vx.vx?maintain~Banners~&";
  std::string cPageFoot;
  // Why the last operation that returned false or empty failed, when it was an error.
  std::string cErrorMsg;

  // Creation: the data path of both tables (not a text: the current directory).
  bool Init(const host::Value& dataPath = {});
  void Destroy() override;

  // The markup of the picked banner, empty when none is eligible. number: -1 or omitted picks at
  // random, 0 is 1; type omitted selects the banners without type.
  std::string GetBanner(const host::Value& number = {}, const host::Value& type = {});
  // Counts a click and returns the redirect reply to the banner's stored target; empty for an
  // unknown id (nothing counted) or when the reply went through the ASP context.
  std::string ClickBanner(const host::Value& id);
  void LogBanner(const host::Value& id, const host::Value& type, const host::Value& browser,
                 const host::Value& address, const host::Value& data);
  bool AddBanner(const host::Value& image, const host::Value& link, const host::Value& redirect,
                 const host::Value& imageTags, const host::Value& linkTags,
                 const host::Value& order, const host::Value& type, const host::Value& maxHits,
                 const host::Value& id);
  bool DeleteBanner(const host::Value& id);
  // The administration page (or a click's redirect reply) for the request; see banner_admin.cpp.
  std::string HandleHTMLRequest(const host::Value& request = {}, const host::Value& action = {},
                                const host::Value& id = {});
  void OpenTable();
  void OpenLog();
  bool Reindex();
  bool ReindexLog(const host::Value& before = {});

  // The banner markup of an image, link and their extra tags as stored.
  static std::string bannerMarkup(const std::string& image, const std::string& link,
                                  const std::string& imageTags, const std::string& linkTags);
  // A fresh banner id: nine letters and digits, unique across the processes of this machine.
  static std::string newBannerId();

 private:
  struct Eligible {
    int64_t recno;
    double order, limit;
    std::string id, image, link, imageTags, linkTags;
  };
  // The banners whose type starts with ofType and that are below their limit, in table order.
  std::vector<Eligible> eligibleBanners(host::data::Cursor& c, const std::string& ofType,
                                        host::Error& err);
  std::string bannerPath() const;
  std::string logPath() const;
  std::string logAlias() const { return cAlias + "_LOG"; }
  // Opens (creating when missing) a table shared under alias; the cursor, or nullptr with
  // cErrorMsg set. Selects it.
  host::data::Cursor* openShared(const std::string& path, const std::string& alias,
                                 const host::data::FieldList& fields);
  host::data::Cursor* banners();
  // Positions the banner table on the banner whose id is id (trailing blanks aside); false when
  // there is none (the pointer is then at EOF).
  bool findBanner(host::data::Cursor& c, const std::string& id);
  // Exclusive use of the table at path under alias for work; the table is open shared again
  // afterwards. False when another holder has it open (nothing is done then).
  bool withExclusive(const std::string& path, const std::string& alias,
                     const host::data::FieldList& fields,
                     const std::function<bool(host::data::Cursor&)>& work);
  std::string adminPage(const std::string& id, const std::string& notice);
  void fail(const std::string& message) { cErrorMsg = message; }
};

void registerBannerClasses();

}  // namespace services
