// INI files, the settings object and the machine settings store.
#include "host/sys/ini_file.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "host/sys/file_io.h"
#include "host/sys/ini_settings.h"
#include "host/sys/machine_settings.h"
#include "host/sys/test_dir.h"

namespace host {
namespace {

using sys::TestDir;

// Covers three layers that share one file format: the INI document, settings objects that persist
// in its sections, and the machine settings store. Values are often written through one layer and
// read back through another, so the tests check what is in the file as well as the round trip. Two
// small settings classes, one holding the other, serve as samples.
TEST(IniFileTest, KeysWithoutRegardToCaseAndOtherContentKept) {
  TestDir dir;
  const std::string path = dir / "app.ini";
  ASSERT_TRUE(sys::writeFile(path,
                             "; the application's settings\r\n"
                             "[Main]\r\n"
                             "TempPath=C:\\temp\\\r\n"
                             "[Other]\r\n"
                             "keep=this\r\n"));
  sys::IniFile ini;
  ASSERT_TRUE(ini.load(path));
  EXPECT_EQ(ini.get("MAIN", "temppath", ""), "C:\\temp\\");
  // The name "main" must reach the existing [Main] section instead of adding a second one.
  ini.set("main", "NEW", "1");
  ASSERT_TRUE(ini.save(path));
  std::string text = *sys::readFile(path);
  EXPECT_NE(text.find("; the application's settings"), std::string::npos);
  // The library writes spaces around the equals sign, so "keep=this" comes back in this form.
  EXPECT_NE(text.find("keep = this"), std::string::npos);
  EXPECT_EQ(sys::readIniValue(path, "MAIN", "new"), "1");
  EXPECT_EQ(sys::readIniValue(path, "nosuch", "key"), "");
  EXPECT_EQ(sys::readIniValue(dir / "missing.ini", "a", "b"), "");
}

// Has a text, an integer, a logical and a fractional field, so each branch of the value parser is
// used. The tests rely on the defaults, for example on 200 when the stored interval is unusable.
class AppSettings : public IniSettings {
  HOST_CLASS(AppSettings, IniSettings)
 public:
  std::string cTempFilePath = "/tmp/";
  int nTimerInterval = 200;
  bool lLogToFile = true;
  double nRate = 1.5;
};
HOST_DEFINE_CLASS(AppSettings, "AppSettings")
void AppSettings::describe(ClassBuilder<AppSettings>& c) {
  c.property("cTempFilePath", &AppSettings::cTempFilePath)
      .property("nTimerInterval", &AppSettings::nTimerInterval)
      .property("lLogToFile", &AppSettings::lLogToFile)
      .property("nRate", &AppSettings::nRate);
}

class WithSub : public IniSettings {
  HOST_CLASS(WithSub, IniSettings)
 public:
  WithSub() {
    oSub = make<AppSettings>();
    // Both objects would otherwise use the default section "Main", and each load would then report
    // the other's keys as unknown.
    oSub->cSubName = "Sub";
  }
  std::string cName = "top";
  Ref<AppSettings> oSub;
};
HOST_DEFINE_CLASS(WithSub, "WithSub")
void WithSub::describe(ClassBuilder<WithSub>& c) {
  // Registering oSub is what lets Load and Save find the nested object.
  c.property("cName", &WithSub::cName).property("oSub", &WithSub::oSub);
}

TEST(IniSettingsTest, RoundTripAndReportsWhatItCannotLoad) {
  TestDir dir;
  auto saved = make<AppSettings>();
  saved->cFileName = dir / "app.ini";
  saved->cTempFilePath = "/var/tmp";
  saved->nTimerInterval = 5;
  saved->lLogToFile = false;
  ASSERT_TRUE(saved->Save());

  auto loaded = make<AppSettings>();
  loaded->cFileName = saved->cFileName;
  ASSERT_TRUE(loaded->Load());
  EXPECT_EQ(loaded->cTempFilePath, "/var/tmp");
  EXPECT_EQ(loaded->nTimerInterval, 5);
  EXPECT_FALSE(loaded->lLogToFile);
  // An empty list also shows that nRate, saved with its default 1.5, was read back without
  // complaint.
  EXPECT_TRUE(loaded->problems().empty());

  // The letters make the number check refuse the text, so the field is never set.
  ASSERT_TRUE(sys::writeIniValue(saved->cFileName, "Main", "nTimerInterval", "fast"));
  ASSERT_TRUE(sys::writeIniValue(saved->cFileName, "Main", "cUnknown", "x"));
  ASSERT_TRUE(sys::writeIniValue(saved->cFileName, "Main", "lLogToFile", "on"));
  auto partial = make<AppSettings>();
  partial->cFileName = saved->cFileName;
  ASSERT_TRUE(partial->Load());
  EXPECT_EQ(partial->nTimerInterval, 200) << "a bad value keeps the default";
  EXPECT_TRUE(partial->lLogToFile);
  EXPECT_EQ(partial->cTempFilePath, "/var/tmp") << "the rest still loads";
  // One message is for the interval and one for cUnknown. A third would mean that "on" was
  // refused, which the field itself cannot show because its default is true as well.
  ASSERT_EQ(partial->problems().size(), 2u);

  auto missing = make<AppSettings>();
  missing->cFileName = dir / "none.ini";
  EXPECT_FALSE(missing->Load());
}

TEST(IniSettingsTest, SubObjectsKeepTheirOwnSection) {
  TestDir dir;
  auto a = make<WithSub>();
  a->cFileName = dir / "app.ini";
  a->oSub->nTimerInterval = 42;
  ASSERT_TRUE(a->Save());
  // Read past the settings object, to prove that the value lies in the section "Sub" of the
  // parent's file.
  EXPECT_EQ(sys::readIniValue(a->cFileName, "Sub", "nTimerInterval"), "42");
  auto b = make<WithSub>();
  b->cFileName = a->cFileName;
  ASSERT_TRUE(b->Load());
  EXPECT_EQ(b->oSub->nTimerInterval, 42);
}

TEST(MachineSettingsTest, ValuesUnderKeyPathsWithConcurrentWriters) {
  TestDir dir;
  ::setenv("VARNEX_REGISTRY", (dir / "registry.ini").c_str(), 1);
  using sys::RegistryRoot;
  const char* key = "SOFTWARE\\Tarvelle Technologies\\Varnex\\Servers\\RostaviaAppServer";
  // Nothing has been written yet, so the store file does not exist and reads as empty.
  EXPECT_FALSE(sys::readRegistryString(RegistryRoot::LocalMachine, key, "AppBasePath"));
  ASSERT_TRUE(
      sys::writeRegistryString(RegistryRoot::LocalMachine, key, "AppBasePath", "/srv/app/"));
  EXPECT_EQ(*sys::readRegistryString(RegistryRoot::LocalMachine, key, "appbasepath"), "/srv/app/");
  // The root is part of the section name, so the same key path under the other root is a separate
  // key.
  EXPECT_FALSE(sys::readRegistryString(RegistryRoot::CurrentUser, key, "AppBasePath"));
  ASSERT_TRUE(
      sys::createRegistryKey(RegistryRoot::LocalMachine, "SOFTWARE\\Tarvelle Technologies"));
  // The lower case is settled by the INI lookup, while the trailing backslash is cut off when the
  // section name is built.
  EXPECT_TRUE(
      sys::registryKeyExists(RegistryRoot::LocalMachine, "software\\tarvelle technologies\\"));

  // Four processes write 20 values each into one section. Every write rewrites the whole file, so
  // without the lock one process would save a copy that lacks another's new value, and some of the
  // 80 checks below would fail.
  const int kWriters = 4;
  for (int i = 0; i < kWriters; ++i) {
    if (fork() == 0) {
      for (int j = 0; j < 20; ++j)
        sys::writeRegistryString(RegistryRoot::CurrentUser, "Test",
                                 "w" + std::to_string(i) + "_" + std::to_string(j), "v");
      // Ends the child at once; otherwise it would go on forking, run the checks and continue the
      // parent's test run.
      _exit(0);
    }
  }
  // One wait for each child, so that the writes are over before the values are read.
  for (int i = 0; i < kWriters; ++i) wait(nullptr);
  for (int i = 0; i < kWriters; ++i)
    for (int j = 0; j < 20; ++j)
      EXPECT_TRUE(sys::readRegistryString(RegistryRoot::CurrentUser, "Test",
                                          "w" + std::to_string(i) + "_" + std::to_string(j)));
  ::unsetenv("VARNEX_REGISTRY");
}

}  // namespace
}  // namespace host
