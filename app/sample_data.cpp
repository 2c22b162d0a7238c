// Sample members for a new start directory.
#include "app/sample_data.h"

#include <cstdio>
#include <iterator>

#include "app/member_data.h"
#include "host/core/runtime.h"
#include "host/data/cursor.h"
#include "host/sys/path.h"
#include "host/sys/progress_bar.h"
#include "host/sys/unique_name.h"
#include "services/qx_banner.h"

namespace app {

namespace {
// Fills the data/ folder below a start directory with made-up members, phone numbers and list page
// banners, and tells whether a stored member has a usable password hash. The two create functions
// stop early with success when their table file is already there, so existing data is not
// overwritten. Members are written before phones, and the DEMO password is set last, on the record
// written first. Each function works in a host runtime of its own and shares nothing with the
// others but the files on disk. Failures come back as false, with a text from the create functions
// if the caller passed a place for it.
const char* const kCities[] = {"Sampleton", "Exampleville", "Testbury", "Demoford", "Modelham"};
// Sample first names are words, not names of people.
const char* const kFirstWords[] = {"Sample", "Example", "Trial", "Test",
                                   "Demo",   "Model",   "Pilot", "Placeholder"};
// Last names are trade words with twenty initials, so a one-letter search finds a few percent.
const char* const kLastWords[] = {"Archer", "Baker",    "Carter",   "Cooper", "Draper",
                                  "Fisher", "Fletcher", "Gardner",  "Hunter", "Joiner",
                                  "Mason",  "Miller",   "Porter",   "Potter", "Roper",
                                  "Smith",  "Tanner",   "Thatcher", "Walker", "Weaver"};
constexpr int kLastCount = int(std::size(kLastWords));
}  // namespace

// Returns true both when the samples were written and when member.db already existed; in the
// second case no password is set or printed. The error pointer may be null. Member 1 is written
// whatever the count, since the loop starts at 2.
bool createSampleData(const std::string& startPath, std::string* error, int members) {
  std::string data = host::sys::addTrailingSeparator(startPath) + "data/";
  if (host::sys::fileExists(data + "member.db")) return true;
  // Declared ahead of the table objects, so it is destroyed after them.
  host::Runtime rt;
  host::RuntimeScope scope(rt);
  auto member = host::make<DRAV_Member>();
  member->cDataPath = data;
  auto phones = host::make<DRAV_Phones>();
  phones->cDataPath = data;
  if (!member->CreateTable() || !phones->CreateTable()) {
    if (error)
      *error = "cannot create the member tables in " + data + ": " + member->cErrorMsg +
               phones->cErrorMsg;
    return false;
  }
  host::Date joined = *host::Date::fromCivil(2024, 1, 15);
  // Builds one record from its key and saves it, so the same key gives the same data apart from
  // the update time. For key 3: phone +1 555 0103, street number 9, postcode 10051, joined 21
  // January 2024, city Demoford (3 % 5 = 3).
  auto add = [&](int pk, const std::string& first, const std::string& last,
                 const std::string& user) {
    // Starts each record from a blank one, so no value of the member before carries over; oData is
    // fetched again afterwards for the same reason.
    if (!member->GetBlankRecord()) return false;
    host::Ref<host::Object> r = member->oData.object();
    char phone[32], street[48], postcode[16];
    std::snprintf(phone, sizeof phone, "+1 555 01%02d", pk);
    std::snprintf(street, sizeof street, "%d Sample Street", pk * 3);
    std::snprintf(postcode, sizeof postcode, "%05d", 10000 + pk * 17);
    r->setProperty("PK", host::Value(pk));
    r->setProperty("M_FNAME", host::Value(first));
    r->setProperty("M_LNAME", host::Value(last));
    r->setProperty("M_JOINED", host::Value(joined.addDays(pk * 2)));
    r->setProperty("M_LASTUPDATED", host::Value(host::DateTime::now()));
    r->setProperty("CUSERID", host::Value(user));
    r->setProperty("M_EMAIL", host::Value("member" + std::to_string(pk) + "@example.org"));
    r->setProperty("M_PHONE", host::Value(std::string(phone)));
    r->setProperty("M_STREET", host::Value(std::string(street)));
    r->setProperty("M_CITY", host::Value(std::string(kCities[pk % 5])));
    r->setProperty("M_POSTCODE", host::Value(std::string(postcode)));
    r->setProperty("M_NOTES", host::Value::memo("A sample record; edit or delete it."));
    return member->Save();
  };
  host::sys::ProgressBar progress("sample members", uint64_t(members));
  // The one record given a user id; SetPassword below is called with the same DEMO.
  bool ok = add(1, "Demo", "User", "DEMO");
  progress.advance();
  // 7 is prime to the twenty last names: neighbouring keys get different ones.
  for (int i = 2; ok && i <= members; ++i) {
    // Key 2 gives Trial Roper (14 % 20 = 14) and key 3 gives Test Baker (21 % 20 = 1). First words
    // repeat every 8 keys and last names every 20, so a full name comes back after 40.
    ok = add(i, kFirstWords[i % std::size(kFirstWords)], kLastWords[(i * 7) % kLastCount], "");
    progress.advance();
  }
  if (ok) progress.finish();
  if (!ok) {
    if (error) *error = "cannot write the sample members: " + member->cErrorMsg;
    return false;
  }
  // Each member's home number, and a mobile one for every third member.
  host::data::Cursor* phoneTable = phones->Open() ? phones->table() : nullptr;
  host::Error err;
  int64_t phoneKey = 0;
  // Skipped when the phone table did not open; the check after the loop reports that case.
  for (int i = 1; ok && phoneTable && i <= members; ++i) {
    char number[32];
    std::snprintf(number, sizeof number, "+1 555 01%02d", i);
    // Values are addressed by column position: phone key, member key, kind, number. A change to
    // the column order must be repeated here. Phone keys run on across members: member 3 takes 3
    // for home and 4 for mobile, so member 4 starts at 5.
    ok = phoneTable->append({{0, host::Value(++phoneKey)},
                             {1, host::Value(int64_t(i))},
                             {2, host::Value("home")},
                             {3, host::Value(std::string(number))}},
                            err);
    if (ok && i % 3 == 0) {
      std::snprintf(number, sizeof number, "+1 555 07%02d", i);
      ok = phoneTable->append({{0, host::Value(++phoneKey)},
                               {1, host::Value(int64_t(i))},
                               {2, host::Value("mobile")},
                               {3, host::Value(std::string(number))}},
                              err);
    }
  }
  if (!phoneTable || !ok) {
    if (error)
      *error = "cannot write the sample phones: " + (phoneTable ? err.message : phones->cErrorMsg);
    return false;
  }
  // One log-in, with a random password shown once; only its hash is stored.
  std::string password = host::sys::randomId(12);
  // Must come after the records are saved, and before the message, so a password that could not be
  // stored is never printed.
  if (!member->SetPassword("DEMO", password)) {
    if (error) *error = "cannot set the log-in of DEMO: " + member->cErrorMsg;
    return false;
  }
  // On the console's error stream: standard output carries the program's own status lines.
  std::fprintf(stderr,
               "rostavia: sample members created; log in as DEMO with the password %s "
               "(shown once; rostavia passwd DEMO sets another)\n",
               password.c_str());
  return true;
}

bool createSampleBanners(const std::string& startPath, std::string* error) {
  std::string data = host::sys::addTrailingSeparator(startPath) + "data/";
  if (host::sys::fileExists(data + "qxBanners.db")) return true;
  host::Runtime rt;
  host::RuntimeScope scope(rt);
  auto banners = host::make<services::qxBanner>();
  banners->Init(host::Value(data));
  banners->lAutoClose = true;
  // A click goes through the list page's click action, which counts it and sends the browser
  // to the banner's stored target.
  const struct {
    const char* id;
    const char* target;
  } samples[] = {{"welcome", "welcome.vx"}, {"members", "members.vxs"}, {"request", "request.vxs"}};
  int order = 0;
  for (const auto& b : samples) {
    const std::string id = b.id;
    // The id appears in the image name, in the click link and as the last argument;
    // RVProcess::Banner hands the link's ID to ClickBanner, so they must stay equal. LIST is the
    // group the member list page asks GetBanner for. The order numbers run from 1 to 3.
    if (!banners->AddBanner(host::Value("/banners/" + id + ".svg"),
                            host::Value("Banner.drav?Action=Click&ID=" + id), host::Value(b.target),
                            host::Value("WIDTH=468 HEIGHT=60 ALT=\"\""), host::Value(""),
                            host::Value(++order), host::Value("LIST"), host::Value(0),
                            host::Value(id))) {
      if (error) *error = "cannot write the sample banners: " + banners->cErrorMsg;
      return false;
    }
  }
  return true;
}

// Stops at the first record whose CPASSWORD holds text in the form of a password hash. False also
// covers a member table that could not be opened, so it does not prove that the table was read.
bool anyMemberCanLogIn(const std::string& startPath) {
  host::Runtime rt;
  host::RuntimeScope scope(rt);
  host::Error err;
  auto table = host::data::Cursor::open(host::sys::addTrailingSeparator(startPath) + "data/member",
                                        host::data::OpenOptions{}, &rt, err);
  if (!table) return false;
  for (table->goTop(err); !table->eof(); table->skip(1, err)) {
    host::Value pwd;
    if (table->field("CPASSWORD", pwd, err) && pwd.isText() && isPasswordHash(pwd.str()))
      return true;
  }
  return false;
}

}  // namespace app
