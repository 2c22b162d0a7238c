// The entry routine through its desk callbacks, and the editor's logic: execute, verify, the
// timing label and font answers.
#include "script/code_block_editor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/core/runtime.h"
#include "host/lang/lang.h"
#include "host/sys/system.h"
#include "host/sys/test_dir.h"
#include "script/code_block_entry.h"
#include "script/code_block_language_host.h"

namespace varnex {
namespace {

// The desk callbacks only record what they are given, so the tests can compare whole lists of
// messages and opened texts without a window.
class CodeBlockDeskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registerCodeBlockClasses();
    // Blocks made in these tests are given no host of their own, so they fall back on the current
    // runtime's, which is set here.
    setCodeBlockHost(runtime_, makeLanguageCodeBlockHost(runtime_));
    desk_.messageBox = [this](const std::string& text) { messages_.push_back(text); };
    desk_.beep = [this] { ++beeps_; };
    desk_.openEditor = [this](const std::string& code) { edited_.push_back(code); };
  }
  host::Runtime runtime_;
  // Declared after runtime_ because members are built in that order and destroyed in reverse: the
  // scope needs the runtime at both ends of its life.
  host::RuntimeScope scope_{runtime_};
  host::sys::TestDir dir_;
  CodeBlockDesk desk_;
  std::vector<std::string> messages_, edited_, patterns_;
  int beeps_ = 0;
};

TEST_F(CodeBlockDeskTest, EntryRoutineForms) {
  // Semicolons separate the statements, and the leading one is accepted: x becomes 2 and the
  // result is 2 * 3 = 6.
  EXPECT_EQ(runCodeBlockEntry(host::Value(" ;x = 2;RETURN x*3 "), false, false, desk_).number(), 6);
  // Without code, or with a lone ";", the editor opens on empty text.
  runCodeBlockEntry(host::Value(), false, false, desk_);
  runCodeBlockEntry(host::Value(";"), false, true, desk_);
  EXPECT_EQ(edited_, (std::vector<std::string>{"", ""}));
  // Neither the successful run nor opening the editor shows a message, so the list checked below
  // holds the failure alone.
  EXPECT_TRUE(messages_.empty());

  // Adding text to a number fails in the host, so the message carries the host's number 107 and
  // not the block's own 1089.
  runCodeBlockEntry(host::Value("x = 1 + 'a'"), false, false, desk_);
  EXPECT_EQ(messages_, (std::vector<std::string>{
                           "CAUTION: Error 107 occurred with message Operator/operand type "
                           "mismatch., while processing line x = 1 + 'a'."}));
}

TEST_F(CodeBlockDeskTest, EntryRoutineFileForms) {
  std::string file = dir_.path() + "/b.hsc";
  // Binary mode keeps the CR LF as written. The temporary stream closes at the end of this
  // statement, so the content is on disk before the entry routine reads it.
  std::ofstream(file, std::ios::binary) << "RETURN 'from file'\r\n";
  // Stands in for the file dialog: it notes each pattern and answers an empty one as if the user
  // had chosen nothing.
  desk_.chooseFile = [&](const std::string& pattern) -> std::optional<std::string> {
    patterns_.push_back(pattern);
    return pattern.empty() ? std::nullopt : std::optional<std::string>(file);
  };
  EXPECT_EQ(runCodeBlockEntry(host::Value(file), true, false, desk_).str(), "from file");
  // The name with a wildcard goes to the chooser, and the file it returns is what runs.
  EXPECT_EQ(runCodeBlockEntry(host::Value(dir_.path() + "/*.hsc"), true, false, desk_).str(),
            "from file");
  // No file chosen: .F. and nothing runs.
  host::Value none = runCodeBlockEntry(host::Value(), true, false, desk_);
  EXPECT_TRUE(none.isLogical() && !none.logical());
  // Two entries for three calls: the plain file name was opened without asking the chooser.
  EXPECT_EQ(patterns_, (std::vector<std::string>{dir_.path() + "/*.hsc", ""}));
  // A file that does not exist gives empty code, which runs to .T.
  host::Value missing = runCodeBlockEntry(host::Value(file + ".no"), true, false, desk_);
  EXPECT_TRUE(missing.isLogical() && missing.logical());
}

TEST_F(CodeBlockDeskTest, EditorRunsTheSelectionAndReportsTheResult) {
  auto editor = host::make<CodeBlockEditor>(desk_);
  // With no text there is one beep and the first expected message, and no block is created.
  editor->Execute();
  EXPECT_EQ(beeps_, 1);
  editor->text = "RETURN 'whole'\r\nRETURN 'part'\r\nRETURN 3";
  // The first line has 14 characters and its CR LF two more, so the second starts at 16. That one
  // has 13, which puts the third at 16 + 13 + 2 = 31.
  editor->selStart = 16;
  editor->selLength = 13;  // the second line only
  EXPECT_TRUE(editor->Execute());
  editor->selStart = 31;
  editor->selLength = 8;
  EXPECT_TRUE(editor->Execute());
  // A zero length means the whole text although selStart is still 31. The first RETURN ends the
  // run, so the answer is "whole".
  editor->selLength = 0;
  EXPECT_TRUE(editor->Execute());
  // Without a RETURN the block's Result keeps its initial .T.
  editor->text = "x = 1";
  EXPECT_TRUE(editor->Execute());
  // A date is shown in the runtime's date format, unlike the number above, which shows only its
  // type letter.
  editor->text = "RETURN {^2026-12-22}";
  EXPECT_TRUE(editor->Execute());
  EXPECT_EQ(messages_,
            (std::vector<std::string>{
                "Nothing to execute!", "Code block executed successfully! RETURN value was: part",
                "Code block executed successfully! RETURN value was: TYPE \"N\"",
                "Code block executed successfully! RETURN value was: whole",
                "Code block executed successfully! RETURN value was: .T.",
                "Code block executed successfully! RETURN value was: 12/22/2026"}));
  // The block exists only during a run; callers cannot look into it afterwards.
  EXPECT_FALSE(editor->CodeBlockObject);
  // Seconds since midnight: a run across midnight ends at a smaller number.
  EXPECT_TRUE(editor->nEndTime >= editor->nStartTime ||
              editor->nStartTime - editor->nEndTime > 86000)
      << editor->nStartTime << " " << editor->nEndTime;
  EXPECT_EQ(editor->refCount(), 1);  // the run's block let go of its calling object
}

TEST_F(CodeBlockDeskTest, EditorTimingLabelAndFontAnswers) {
  auto editor = host::make<CodeBlockEditor>(desk_);
  // "0.0000" has six characters, so four blanks pad it to ten, after the one that belongs to the
  // label.
  EXPECT_EQ(editor->TimingLabel(), "Time (sec):     0.0000");
  editor->nStartTime = 10;
  // The difference 2.34567 is rounded, not cut, to 2.3457.
  editor->nEndTime = 12.34567;
  EXPECT_EQ(editor->TimingLabel(), "Time (sec):     2.3457");

  struct Row {
    const char* answer;
    bool ok;
    const char* name;
    int size;
    bool bold, italic;
  };
  // All rows go through one editor in this order, so the two refused answers expect the font left
  // by the row before them. Moving a row changes what the later ones must expect.
  const Row rows[] = {
      {"Arial,14,BI", true, "Arial", 14, true, true},
      {"Consolas,9,N", true, "Consolas", 9, false, false},
      {"Lucida Console,12,B", true, "Lucida Console", 12, true, false},
      {"", false, "Lucida Console", 12, true, false},  // no font chosen
      {"Arial,big,B", false, "Lucida Console", 12, true, false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(editor->ApplyFont(row.answer), row.ok) << row.answer;
    EXPECT_EQ(editor->fontName, row.name) << row.answer;
    EXPECT_EQ(editor->fontSize, row.size) << row.answer;
    EXPECT_EQ(editor->fontBold, row.bold) << row.answer;
    EXPECT_EQ(editor->fontItalic, row.italic) << row.answer;
  }
}

TEST_F(CodeBlockDeskTest, VerifyCompilesAndCleansUp) {
  auto editor = host::make<CodeBlockEditor>(desk_);
  std::vector<std::string> listings;
  // Verify deletes the listing once this returns, so name and content are copied here, joined by
  // "|" for the checks below.
  editor->showListing = [&](const std::string& file) {
    std::ifstream in(file);
    listings.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    listings.back() = std::filesystem::path(file).filename().string() + "|" + listings.back();
  };
  EXPECT_FALSE(editor->Verify());
  editor->text = "x = 1\r\nIF x = 1\r\n? x\r\nENDIF";
  EXPECT_TRUE(editor->Verify());
  // The open parenthesis makes the compiler fail, which leads to a listing and not to a message
  // box.
  editor->text = "x = (1 +";
  EXPECT_FALSE(editor->Verify());
  // The failed compilation adds no entry here; it is seen through listings instead.
  EXPECT_EQ(messages_, (std::vector<std::string>{"Nothing to verify!", "No compilation errors."}));
  // An assertion that stops the test, because the lines below read listings[0].
  ASSERT_EQ(listings.size(), 1u);
  EXPECT_TRUE(listings[0].starts_with("C")) << listings[0];
  EXPECT_NE(listings[0].find("x = (1 +"), std::string::npos) << listings[0];
  // Nothing of the temporary source is left behind.
  std::string stem = listings[0].substr(0, listings[0].find('.'));
  // Source, compiled file and listing share one stem, so the name of the listing is enough to look
  // for all three.
  for (const char* ext : {".hsc", ".hcb", ".err"})
    EXPECT_FALSE(
        std::filesystem::exists(std::filesystem::path(host::sys::tempDirectory()) / (stem + ext)))
        << stem << ext;
}

}  // namespace
}  // namespace varnex
