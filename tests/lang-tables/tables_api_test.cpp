// The table engine through the language's C++ API: a handler's private variables in SQL, a
// template listing rows, values that must not change a query, two runtimes side by side.
#include <gtest/gtest.h>

#include <filesystem>

#include "host/core/runtime.h"
#include "host/lang/lang.h"
#include "host/lang/table_engine.h"

namespace {

namespace fs = std::filesystem;

class TablesApi : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = fs::current_path();
    dir_ = fs::temp_directory_path() / ("lang_tables_api_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    fs::current_path(dir_);
  }
  void TearDown() override {
    fs::current_path(saved_);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  fs::path saved_, dir_;
};

}  // namespace
