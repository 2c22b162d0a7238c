// CusCodeBlock execution beyond the declarative cases: name substitution of FOR EACH, the walk
// over an indexable collection, loading and result settings, RunHostScript writing into a
// response, and a block run from host code.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "host/core/class_table.h"
#include "host/core/runtime.h"
#include "host/core/text.h"
#include "host/lang/lang.h"
#include "host/sys/file_io.h"
#include "host/sys/test_dir.h"
#include "http/response_string.h"
#include "script/code_block.h"
#include "script/code_block_language_host.h"
#include "script/code_block_run_host_script.h"

namespace varnex {
namespace {

// Tests execution in three ways: the name substitution by itself, a FOR EACH against a host that
// records statements, and full runs through the language host. Tran makes ForEachTran callable
// from a test, and ScriptedHost stands in for real objects by answering type inquiries from a
// table. The fixture provides the current runtime that Execute needs and installs the language
// host, which a test can override on its block with setHost. Several tests drive the block from
// host code and pack their findings into one returned string or number.
struct Tran : CusCodeBlock {
  using CusCodeBlock::ForEachTran;
};

TEST(CodeBlockForEachTran, ReplacesWholeNamesWhereNamesStart) {
  struct Row {
    const char* line;
    const char* out;
  };
  const Row rows[] = {
      {"? oItem.Name", "? LAITEMS[2].Name"},
      {"x = oItemCount", "x = oItemCount"},
      {"oitem", "LAITEMS[2]"},
      {"y = f(oItem)+oItem*2", "y = f(LAITEMS[2])+LAITEMS[2]*2"},
      {"z = xoItem + @oItem", "z = xoItem + @LAITEMS[2]"},
      {"s = 'oItem'", "s = 'oItem'"},               // a quote is no place where a name starts
      {"s = \" oItem \"", "s = \" LAITEMS[2] \""},  // quotes are not looked at
  };
  for (const Row& row : rows)
    EXPECT_EQ(Tran::ForEachTran(row.line, "OITEM", "LAITEMS[2]"), row.out) << row.line;
}

// A host that answers type inquiries from a table and records the statements it runs.
class ScriptedHost : public CodeBlockHost {
 public:
  std::map<std::string, char> types;
  std::vector<std::string> statements;

  char typeOf(std::string_view expression) override {
    auto it = types.find(std::string(expression));
    // An expression missing from the table is undefined, so ALEN(OLIST) is not numeric and FOR
    // EACH takes the collection path.
    return it == types.end() ? 'U' : it->second;
  }
  bool evaluate(std::string_view, host::Value& result, host::Error&) override {
    result = host::Value(true);
    return true;
  }
  bool runStatement(std::string_view statement, host::Error&) override {
    statements.emplace_back(statement);
    return true;
  }
};

class CodeBlockRunTest : public ::testing::Test {
 protected:
  // The classes must be registered before host code can create a CusCodeBlock by name, and blocks
  // without a host of their own run through the one set here.
  void SetUp() override {
    registerCodeBlockClasses();
    host::lang::registerLanguageClasses();
    setCodeBlockHost(runtime_, makeLanguageCodeBlockHost(runtime_));
  }
  host::Runtime runtime_;
  // Declared after runtime_, so it is built once the runtime exists and is destroyed before it.
  host::RuntimeScope scope_{runtime_};
  host::sys::TestDir dir_;
};

TEST_F(CodeBlockRunTest, ForEachOverACollectionStopsAtTheFirstIndexWithoutAnObject) {
  ScriptedHost scripted;
  // Index 4 is an object again, which shows that the walk ends at the gap on 3 and does not skip
  // over it.
  scripted.types = {{"OLIST[1]", 'O'}, {"OLIST[2]", 'O'}, {"OLIST[3]", 'C'}, {"OLIST[4]", 'O'}};
  auto block = CusCodeBlock::create();
  block->setHost(&scripted);
  block->Execute(host::Value("FOR EACH o IN oList\r\n? o.Name\r\nn = n + 1\r\nENDFOR"));
  EXPECT_FALSE(block->lError) << block->cErrorMessage;
  // The collection appears as OLIST because FOR EACH upper-cases its header, while the rest of
  // each statement keeps its case.
  EXPECT_EQ(scripted.statements, (std::vector<std::string>{"? OLIST[1].Name", "n = n + 1",
                                                           "? OLIST[2].Name", "n = n + 1"}));
}

TEST_F(CodeBlockRunTest, LoadingFromFiles) {
  auto block = CusCodeBlock::create();
  block->SetCodeBlockFromFile(host::Value(12));
  EXPECT_EQ(block->cErrorMessage, "No file name passed to SetCodeBlockFromFile() method.");
  EXPECT_EQ(block->nError, kCodeBlockError);

  // A missing file leaves no code; the run that follows runs nothing and returns xErrorReturn.
  block = CusCodeBlock::create();
  block->cCodeBlock = "old";
  std::string missing = dir_.path() + "/missing.hsc";
  block->SetScriptFromFile(host::Value(missing));
  EXPECT_EQ(block->cErrorMessage, "File " + missing + " not found.");
  EXPECT_TRUE(block->cCodeBlock.empty());
  EXPECT_TRUE(block->lScript);
  host::Error err;
  ASSERT_TRUE(host::lang::runStatement(runtime_, "nRuns = 0", err));
  // The block has runnable code again but still carries the load error, so Execute must skip it:
  // nRuns stays 0 and the result is .F.
  block->cCodeBlock = "nRuns = nRuns + 1";
  host::Value result = block->Execute();
  EXPECT_TRUE(result.isLogical() && !result.logical());
  host::Value runs;
  ASSERT_TRUE(host::lang::evaluate(runtime_, "nRuns", runs, err));
  EXPECT_EQ(runs.number(), 0);

  std::string file = dir_.path() + "/block.hsc";
  // Binary mode keeps CR LF as written, and the temporary stream closes at the end of the
  // statement, before the block reads the file.
  std::ofstream(file, std::ios::binary) << "x = 4\r\nRETURN x * 2\r\n";
  block = CusCodeBlock::create();
  block->SetCodeBlockFromFile(host::Value(file));
  EXPECT_FALSE(block->lError);
  EXPECT_EQ(block->Execute().number(), 8);
}

TEST_F(CodeBlockRunTest, ResultSettingsFromHostCode) {
  // SetErrorReturnValue() without a value makes a failed run return .F.; SetCodeBlock with a
  // non-text argument only marks the error.
  const char* code =
      "lo = CREATEOBJECT('CusCodeBlock')\n"
      "lo.SetErrorReturnValue(99)\n"
      "lo.SetErrorReturnValue()\n"
      "lo.SetCodeBlock(5)\n"
      "r1 = lo.lError\n"
      "r2 = lo.Execute('x = 1 + \"a\"')\n"
      "lo.SetReturnType(' cn ')\n"
      "RETURN TRANSFORM(r1) + TRANSFORM(r2) + lo.cReturnType + lo.GetErrorContext(2, .T.)";
  host::Value result;
  host::Error err;
  ASSERT_TRUE(host::lang::runCode(runtime_, code, result, err)) << err.message;
  // In order: .T. from SetCodeBlock(5), .F. from the failed run, "CN" trimmed and upper-cased from
  // ' cn ', then the failing line with its raw line number. The plain listing ends with two line
  // ends.
  EXPECT_EQ(result.str(), ".T..F.CNx = 1 + \"a\" [1]\r\n\r\n");
}

TEST_F(CodeBlockRunTest, HostCodeRunsABlockThatSeesItsVariablesAndRunsAgain) {
  const char* code =
      "PRIVATE nBase\n"
      "nBase = 10\n"
      "lo = CREATEOBJECT('CusCodeBlock', 'nBase = nBase + 1' + CHR(13) + CHR(10) + "
      "'RETURN nBase * 2')\n"
      "a = lo.Execute()\n"
      "b = lo.Execute()\n"
      "RETURN STR(a, 2) + STR(b, 3) + STR(nBase, 3)";
  host::Value result;
  host::Error err;
  ASSERT_TRUE(host::lang::runCode(runtime_, code, result, err)) << err.message;
  // nBase goes from 10 to 11 and then 12, so the runs return 22 and 24. The second run also shows
  // that the first RETURN does not stop it, and the last number that the caller's variable was
  // changed.
  EXPECT_EQ(result.str(), "22 24 12");
}

TEST_F(CodeBlockRunTest, ABlockThatResetsOrReloadsItselfWhileRunningFinishesItsOwnCode) {
  // The run walks the code it started with; the lines after the reset still run.
  const char* code =
      "PRIVATE lo, n\n"
      "n = 0\n"
      "lo = CREATEOBJECT('CusCodeBlock')\n"
      "lo.cCodeBlock = 'IF .T.' + CHR(13) + 'lo.ResetProperties()' + CHR(13) + "
      "'lo.cCodeBlock = \"x\"' + CHR(13) + '=lo.PreProcessCode()' + CHR(13) + 'n = n + 1' + "
      "CHR(13) + 'ENDIF' + CHR(13) + 'n = n + 10'\n"
      "=lo.Execute()\n"
      "RETURN n";
  host::Value result;
  host::Error err;
  ASSERT_TRUE(host::lang::runCode(runtime_, code, result, err)) << err.message;
  // 1 from the line after the reset inside the IF plus 10 from the line after ENDIF; a run that
  // followed the new code "x" would miss these.
  EXPECT_EQ(result.number(), 11);
}

TEST_F(CodeBlockRunTest, RunHostScriptWritesIntoTheResponseAsTextIsProduced) {
  host::Error err;
  std::string mergeFile = dir_.path() + "/merge.txt";
  // Opens a merge file so that the check at the end can tell whether any text went there instead
  // of to the response.
  ASSERT_TRUE(host::lang::runStatement(runtime_, "SET TEXTMERGE OFF TO \"" + mergeFile + "\"", err))
      << err.message;
  auto response = host::make<qxResponseString>();
  host::PrivateFrame frame;
  // The block finds the response by this variable name, so it must be declared before the run and
  // stay in scope during it.
  frame.declare("response", host::Value(host::Ref<host::Object>(response)));

  auto block = RunHostScript::create();
  EXPECT_TRUE(block->lAccumulateMergedText);
  EXPECT_FALSE(block->lWriteAccumulatedText);
  host::Value result = block->Execute(host::Value(
      "n = 2\r\nTEXT\r\n<p><<n * 3>></p>\r\nENDTEXT\r\nresponse.Write('[direct]')\r\n\\tail"));
  EXPECT_FALSE(block->lError) << block->cErrorMessage;
  // The order shows that text is written as it is produced: "[direct]" comes between the TEXT
  // block, where n * 3 gives 6, and the backslash line, which brings its own CR LF.
  EXPECT_EQ(response->cOutput, "<p>6</p>\r\n[direct]\r\ntail");
  EXPECT_TRUE(block->cMergedText.empty());
  // Closes the merge file before its contents are read.
  ASSERT_TRUE(host::lang::runStatement(runtime_, "SET TEXTMERGE TO", err));
  EXPECT_EQ(host::sys::readFile(mergeFile).value_or(""), "");
}

TEST_F(CodeBlockRunTest, RunHostScriptWithoutAResponseFails) {
  auto block = RunHostScript::create();
  // The C++ literal is a line with two backslashes, which reaches ProcessText because text is
  // accumulated; with no response variable declared, the lookup there fails.
  block->Execute(host::Value("\\\\text"));
  EXPECT_TRUE(block->lError);
  EXPECT_EQ(block->cErrorMethod, "ProcessText");
  EXPECT_EQ(block->nError, host::kErrVariableNotFound);
}

}  // namespace
}  // namespace varnex
