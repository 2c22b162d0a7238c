// The access log: combined-format lines without secrets, written off the caller's thread, and
// a file moved away by a rotation replaced by a fresh one.
#include "connector/access_log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "host/sys/file_io.h"
#include "host/sys/test_dir.h"

namespace connector {
namespace {

// The names cover each way of matching: pwd inside txtpwd, capitals in SessionId, the whole name
// sid, and a bare q that has no value to mask. txtuserid stays readable because it contains none
// of the listed words.
TEST(AccessLog, SecretLookingParametersAreMaskedAndOtherQueriesDropped) {
  struct Case {
    const char* target;
    bool keepQuery;
    const char* logged;
  };
  const Case cases[] = {
      {"/QueryMembers.drav?city=Oslo&page=2", true, "/QueryMembers.drav?city=Oslo&page=2"},
      {"/Login.drav?txtuserid=DEMO&txtpwd=hunter2", true, "/Login.drav?txtuserid=DEMO&txtpwd=***"},
      {"/x.drav?Password=a&access_token=b&SessionId=c&sid=d&apikey=e&q", true,
       "/x.drav?Password=***&access_token=***&SessionId=***&sid=***&apikey=***&q"},
      {"/x.drav?%70assword=a", true, "/x.drav?%70assword=***"},  // an encoded name too
      {"/Login.drav?txtpwd=hunter2", false, "/Login.drav"},      // not a GET: no query at all
      {"/plain.htm", true, "/plain.htm"},
  };
  for (const auto& c : cases) EXPECT_EQ(loggedTarget(c.target, c.keepQuery), c.logged) << c.target;
}

TEST(AccessLog, LinesAreCombinedFormatWithFieldsEscaped) {
  AccessRecord r;
  r.address = "127.0.0.1";
  r.method = "GET";
  r.target = "/a.drav?x=1";
  r.protocol = "HTTP/1.1";
  r.status = 200;
  r.bytes = 512;
  r.referrer = "http://h/b.drav?token=t";
  r.userAgent = "agent \"quoted\"\n";
  // Time 0 falls on another hour or even another day depending on the local zone, so the checks
  // leave out the text between the brackets.
  r.time = 0;
  std::string line = combinedLogLine(r);
  // [01/Jan/1970:00:00:00 +0000] in the machine's zone: only the shape is fixed.
  ASSERT_EQ(line.back(), '\n');
  // rfind with position 0 can match only at the start, so this tests the prefix. The unset user
  // shows as the second dash.
  EXPECT_EQ(line.rfind("127.0.0.1 - - [", 0), 0u) << line;
  EXPECT_NE(line.find("] \"GET /a.drav?x=1 HTTP/1.1\" 200 512 \"http://h/b.drav?token=***\" "
                      "\"agent \\x22quoted\\x22\\x0a\"\n"),
            std::string::npos)
      << line;
  // Zero bytes and an empty referrer must both appear as a dash, the first bare and the second in
  // quotes.
  r.bytes = 0;
  r.user = "ops";
  r.referrer = "";
  EXPECT_NE(combinedLogLine(r).find("127.0.0.1 - ops ["), std::string::npos);
  r.user = "night ops";
  EXPECT_NE(combinedLogLine(r).find("127.0.0.1 - night\\x20ops ["), std::string::npos);
  r.user = "ops";
  EXPECT_NE(combinedLogLine(r).find("\" 200 - \"-\" "), std::string::npos) << combinedLogLine(r);
}

TEST(AccessLog, AFileMovedByARotationIsFollowedByAFreshOne) {
  host::sys::TestDir dir;
  // The logs folder does not exist yet; open() has to make it.
  const std::string path = dir / "logs/access.log";
  AccessLog log;
  std::string error;
  ASSERT_TRUE(log.open(path, &error)) << error;
  AccessRecord r;
  r.address = "127.0.0.1";
  r.method = "GET";
  r.target = "/one";
  r.protocol = "HTTP/1.1";
  r.status = 200;
  log.write(r);
  // Without this flush the line could still be in memory at the rename and would then land in the
  // new file.
  log.flush();
  ASSERT_EQ(::rename(path.c_str(), (path + ".1").c_str()), 0);
  r.target = "/two";
  // No reopen() is called here: the writer itself must find that the path no longer names its
  // file.
  log.write(r);
  log.flush();
  r.target = "/three";
  log.write(r);
  // The path is opened a second time for appending, not truncated, so /two must still be there
  // beside /three.
  log.reopen();  // as on SIGHUP: nothing lost, nothing twice
  log.flush();
  std::string rotated = host::sys::readFile(path + ".1").value_or("");
  std::string fresh = host::sys::readFile(path).value_or("");
  EXPECT_NE(rotated.find("/one"), std::string::npos);
  EXPECT_EQ(rotated.find("/two"), std::string::npos) << rotated;
  EXPECT_NE(fresh.find("/two"), std::string::npos) << fresh;
  EXPECT_NE(fresh.find("/three"), std::string::npos) << fresh;

  AccessLog outside;
  // Two folder levels are missing, one more than open() makes.
  EXPECT_FALSE(outside.open(dir / "missing/deeper/access.log", &error));
  EXPECT_NE(error.find("cannot"), std::string::npos) << error;
}

}  // namespace
}  // namespace connector
