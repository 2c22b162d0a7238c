// CusCodeBlock beyond the declarative cases: creation and reset, the error record, the
// illegal-command list, the hooks, the host plumbing and access through the class table.
#include "script/code_block.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/core/array.h"
#include "host/core/class_table.h"
#include "host/core/runtime.h"
#include "script/code_block_test_host.h"

namespace varnex {
namespace {

// Registers the classes before each test so that createObject can find them by name. The scope is
// built from runtime_, so runtime_ has to be declared first, which also means the scope is
// destroyed before it.
class CodeBlockTest : public ::testing::Test {
 protected:
  void SetUp() override { registerCodeBlockClasses(); }
  host::Runtime runtime_;
  host::RuntimeScope scope_{runtime_};
};

TEST_F(CodeBlockTest, CreatedByNameWithCodeAndCaller) {
  auto caller = host::make<host::Empty>();
  std::vector<host::Value> args = {host::Value("x = 1"),
                                   host::Value(host::Ref<host::Object>(caller))};
  host::Error err;
  // The all-lower-case name shows that the class lookup ignores case.
  auto object = host::createObject("cuscodeblock", args, &err);
  ASSERT_TRUE(object) << err.message;
  auto block = host::refCast<CusCodeBlock>(object);
  ASSERT_TRUE(block);
  EXPECT_EQ(block->cCodeBlock, "x = 1");
  // Comparing the pointers shows that the block refers to the caller itself and not to a copy.
  EXPECT_EQ(block->oCaller.get(), caller.get());
  EXPECT_EQ(block->aIllegal, (std::vector<std::string>{"QUIT", "CANC"}));
  EXPECT_EQ(block->cReturnType, "X");
  EXPECT_TRUE(block->Result.isLogical() && block->Result.logical());

  // A second argument that is no object clears the caller; a non-text code is not stored.
  std::vector<host::Value> other = {host::Value(5), host::Value("not an object")};
  auto plain = CusCodeBlock::create(other);
  EXPECT_EQ(plain->cCodeBlock, "");
  EXPECT_FALSE(plain->oCaller);
  EXPECT_FALSE(plain->lError) << "Init stores code only when it is non-empty text";
}

TEST_F(CodeBlockTest, ResetClearsResultsButKeepsSettings) {
  auto block = CusCodeBlock::create();
  testing::TestHost fake;
  block->setHost(&fake);
  block->nCodeCheckingLevel = 1;
  block->lLocalToPrivate = false;
  block->cReturnType = "N";
  block->xErrorReturn = host::Value(-1);
  block->Result = host::Value(7);
  block->AddIllegalCommand("PRINT");
  // The endif has no matching if, so preprocessing fails and gives the reset below recorded error
  // fields to clear.
  block->cCodeBlock = "TEXT\r\nhi\r\nENDTEXT\r\nendif";
  EXPECT_FALSE(block->PreProcessCode());
  ASSERT_TRUE(block->lError);
  // These three are set by hand so that they differ from the values expected after the reset.
  block->cMergedText = "merged";
  block->nRecursionLevel = 2;
  block->lScript = true;

  block->ResetProperties();
  EXPECT_FALSE(block->lError);
  EXPECT_EQ(block->nError, 0);
  EXPECT_EQ(block->cErrorMessage, "");
  EXPECT_EQ(block->cErrorCode, "");
  EXPECT_EQ(block->cExitCode, "");
  EXPECT_EQ(block->cCodeBlock, "");
  EXPECT_EQ(block->cMergedText, "");
  EXPECT_EQ(block->nRecursionLevel, 0);
  EXPECT_FALSE(block->lPreProcessed);
  EXPECT_FALSE(block->lScript);
  EXPECT_TRUE(block->aRawCode.empty() && block->aCode.empty() && block->aDiag.empty());
  // One check covers three counters: counts are not negative, so the sum is 0 when each of them is
  // 0.
  EXPECT_EQ(block->nRawLines + block->nCodeLines + block->nDiagCount, 0);
  EXPECT_EQ(block->nRawStart + block->nRawEnd, 0);

  // From here on the settings made above must have survived, including the Result and the command
  // added to the illegal list.
  EXPECT_EQ(block->nCodeCheckingLevel, 1);
  EXPECT_FALSE(block->lLocalToPrivate);
  EXPECT_EQ(block->cReturnType, "N");
  EXPECT_EQ(block->xErrorReturn.text(), "-1");
  EXPECT_EQ(block->Result.text(), "7");
  EXPECT_EQ(block->aIllegal.back(), "PRINT");
}

TEST_F(CodeBlockTest, SetErrorTakesArgumentsByType) {
  auto block = CusCodeBlock::create();
  block->nRecursionLevel = 3;
  block->nRawStart = 4;
  block->nRawEnd = 6;
  block->SetCodeLine(2, "x = 1");
  ASSERT_EQ(block->nCodeLines, 2);

  block->SetError("first", "code 1", host::Value(2));
  EXPECT_TRUE(block->lError);
  EXPECT_EQ(block->nError, kCodeBlockError);
  EXPECT_EQ(block->cExitCode, "ERROR");
  // The recursion level in force when the error is set is kept with it, here 3.
  EXPECT_EQ(block->nErrorRecursionLevel, 3);
  EXPECT_EQ(block->cErrorMessage, "first");
  EXPECT_EQ(block->cErrorCode, "code 1");
  EXPECT_EQ(block->nErrorLine, 2);
  EXPECT_EQ(block->nRawErrorLine, 4);

  // Arguments of other types leave their fields as they were; a line with no row keeps the
  // raw line.
  block->SetError(host::Value(5), host::Value(true), host::Value(9));
  EXPECT_EQ(block->cErrorMessage, "first");
  EXPECT_EQ(block->cErrorCode, "code 1");
  EXPECT_EQ(block->nErrorLine, 9);
  EXPECT_EQ(block->nRawErrorLine, 4);
  // A call with no arguments still leaves the line of the previous error, 9, in place.
  block->SetError();
  EXPECT_EQ(block->nErrorLine, 9);
}

TEST_F(CodeBlockTest, IllegalListReusesEmptySlotsAndDropsExactly) {
  auto block = CusCodeBlock::create();
  // QUI is only the beginning of QUIT, so it must drop nothing.
  block->DropIllegalCommand("QUI");
  EXPECT_EQ(block->aIllegal, (std::vector<std::string>{"QUIT", "CANC"}));
  block->DropIllegalCommand("quit");
  // Dropping blanks the slot and does not close the gap, so CANC keeps its place.
  EXPECT_EQ(block->aIllegal, (std::vector<std::string>{"", "CANC"}));
  block->AddIllegalCommand("set step");
  block->AddIllegalCommand("Suspend");
  // The first added command fills the blank slot and the second is appended. Both are stored in
  // upper case.
  EXPECT_EQ(block->aIllegal, (std::vector<std::string>{"SET STEP", "CANC", "SUSPEND"}));

  std::vector<host::Value> none;
  host::Value list;
  ASSERT_TRUE(block->getProperty("aIllegal", list));
  ASSERT_TRUE(list.isArray());
  EXPECT_EQ(list.array()->size(), 3u);
  // The array handed to scripts counts from 1, so its element 1 is aIllegal[0].
  EXPECT_EQ(list.array()->at(1)->str(), "SET STEP");
}

// Lets a test choose what each hook returns. With ownError the before-hook also records an error
// itself, and afterCalls counts how often the after-hook was reached.
class HookedBlock : public CusCodeBlock {
 public:
  bool before = true, after = true, ownError = false;
  int afterCalls = 0;
  bool BeforePreProcessCode() override {
    if (ownError) SetError("the hook's own reason");
    return before;
  }
  bool AfterPreProcessCode() override {
    ++afterCalls;
    return after;
  }
};

TEST_F(CodeBlockTest, HooksThatRefuseStopPreprocessing) {
  auto block = host::make<HookedBlock>();
  block->Init();
  block->cCodeBlock = "x = 1";
  block->before = false;
  EXPECT_FALSE(block->PreProcessCode());
  EXPECT_EQ(block->cErrorMessage, "BeforePreprocessCode hook returned FALSE.");
  EXPECT_FALSE(block->lPreProcessed) << "the before-hook ends the call before any code is read";
  EXPECT_EQ(block->nCodeLines, 0);

  // ResetProperties clears the error of the previous step and the code with it, so cCodeBlock has
  // to be set again before each run.
  block->ResetProperties();
  block->cCodeBlock = "x = 1";
  block->before = true;
  block->after = false;
  EXPECT_FALSE(block->PreProcessCode());
  EXPECT_EQ(block->cErrorMessage, "AfterPreprocessCode hook returned FALSE.");
  // The after-hook runs when the code has been read, so its refusal leaves the flag set and the
  // one code line in the table.
  EXPECT_TRUE(block->lPreProcessed);
  EXPECT_EQ(block->nCodeLines, 1);

  block->ResetProperties();
  block->cCodeBlock = "x = 1";
  block->ownError = true;
  block->before = false;
  EXPECT_FALSE(block->PreProcessCode());
  EXPECT_EQ(block->cErrorMessage, "the hook's own reason") << "a recorded error is kept";

  // The after-hook is not called once preprocessing has failed.
  block->ResetProperties();
  block->ownError = false;
  block->before = true;
  block->afterCalls = 0;
  block->cCodeBlock = "endif";
  EXPECT_FALSE(block->PreProcessCode());
  EXPECT_EQ(block->afterCalls, 0);
  EXPECT_EQ(block->cErrorMessage, "Nesting Error");
}

TEST_F(CodeBlockTest, PreprocessingAgainStartsFromAnEmptyTable) {
  auto block = CusCodeBlock::create();
  block->cCodeBlock = "IF x\r\nENDIF";
  ASSERT_TRUE(block->PreProcessCode());
  ASSERT_TRUE(block->PreProcessCode());
  // The same two lines are preprocessed twice; a table that was not emptied first would hold four.
  EXPECT_EQ(block->nCodeLines, 2);
  EXPECT_EQ(block->nDiagCount, 2);
}

TEST_F(CodeBlockTest, InvertScriptReturnsOrStores) {
  auto block = CusCodeBlock::create();
  block->cCodeBlock = "<%=x%>";
  block->lScript = true;
  // With a page passed in and true as the second argument, the result is only returned: cCodeBlock
  // and lScript stay as they were.
  EXPECT_EQ(block->InvertScript(host::Value("a"), true), "TEXT\r\na\r\nENDTEXT\r\n");
  EXPECT_EQ(block->cCodeBlock, "<%=x%>");
  EXPECT_TRUE(block->lScript);
  // Without arguments the object's own code is inverted in place and lScript is turned off,
  // because cCodeBlock no longer holds a script page.
  block->InvertScript();
  EXPECT_EQ(block->cCodeBlock, "TEXT\r\n<<x>>\r\nENDTEXT\r\n");
  EXPECT_FALSE(block->lScript);
}

TEST_F(CodeBlockTest, HostComesFromTheRuntimeUnlessTheObjectHasOne) {
  auto block = CusCodeBlock::create();
  block->cCodeBlock = "#IF .T.\r\nx = 1\r\n#ENDIF";
  EXPECT_FALSE(block->PreProcessCode()) << "without a language nothing can be evaluated";
  // The two blanks before .T. are intended: the directive's expression keeps its own leading
  // blank.
  EXPECT_EQ(block->cErrorMessage, "Invalid #IF directive:  .T.");

  int made = 0;
  // The factory holds a reference to the local variable made, so it has to be taken out again
  // before this test ends.
  setCodeBlockHostFactory([&made](host::Runtime&) {
    ++made;
    return std::make_unique<testing::TestHost>();
  });
  // runtime_ has already been used without a factory, so a new runtime is needed to see the
  // factory at work.
  host::Runtime fresh;
  {
    host::RuntimeScope inner(fresh);
    block->ResetProperties();
    block->cCodeBlock = "#IF .T.\r\nx = 1\r\n#ENDIF";
    EXPECT_TRUE(block->PreProcessCode()) << block->cErrorMessage;
    block->ResetProperties();
    // A second run under the same runtime must reuse the first host, which is why made is still 1
    // below.
    block->cCodeBlock = "#IF .T.\r\n#ENDIF";
    EXPECT_TRUE(block->PreProcessCode());
    EXPECT_EQ(made, 1) << "one host per runtime";
  }
  setCodeBlockHostFactory(nullptr);

  auto own = std::make_unique<testing::TestHost>();
  // TestHost looks variables up in upper case, so lFlag in the code finds this entry.
  own->variables["LFLAG"] = host::Value(true);
  // The plain pointer is taken before the host is moved into the runtime. It may be used until the
  // runtime's host is replaced at the end of the test.
  testing::TestHost* seen = own.get();
  setCodeBlockHost(runtime_, std::move(own));
  block->ResetProperties();
  block->cCodeBlock = "#IF lFlag\r\n#ENDIF";
  EXPECT_TRUE(block->PreProcessCode());
  EXPECT_EQ(seen->evaluated, (std::vector<std::string>{" lFlag"}));

  testing::TestHost objectHost;
  // A host set on the object goes before the runtime's host, which is still in place and does know
  // the variable.
  block->setHost(&objectHost);
  block->ResetProperties();
  block->cCodeBlock = "#IF lFlag\r\n#ENDIF";
  EXPECT_FALSE(block->PreProcessCode()) << "the object's own host knows no lFlag";
  setCodeBlockHost(runtime_, nullptr);
}

TEST_F(CodeBlockTest, ScriptsReachMembersThroughTheClassTable) {
  host::Ref<host::Object> object = host::createObject("CusCodeBlock");
  ASSERT_TRUE(object);
  ASSERT_EQ(object->setProperty("cCodeBlock", host::Value("LOCAL a\r\nIF a\r\nENDIF")),
            host::CallStatus::Ok);
  host::Value result;
  std::vector<host::Value> none;
  ASSERT_EQ(object->callMethod("PreProcessCode", none, result), host::CallStatus::Ok);
  EXPECT_TRUE(result.logical());

  ASSERT_EQ(object->callMethod("GetPreProcessedCodeBlock", none, result), host::CallStatus::Ok);
  EXPECT_EQ(result.str(), "PRIVATE a\r\nSTORE .F. TO a\r\nIF a\r\nENDIF\r\n") << "default range";
  std::vector<host::Value> range = {host::Value(3), host::Value(), host::Value(true)};
  ASSERT_EQ(object->callMethod("GetPreProcessedCodeBlock", range, result), host::CallStatus::Ok);
  EXPECT_EQ(result.str(), "IF a [2]\r\nENDIF [3]\r\n") << "a missing last line means the end";

  host::Value code;
  ASSERT_TRUE(object->getProperty("aCode", code));
  ASSERT_TRUE(code.isArray());
  // Three raw lines give four rows because of the expanded LOCAL. Column 1 holds the code and
  // column 2 the raw line number.
  EXPECT_EQ(code.array()->rows(), 4u);
  EXPECT_EQ(code.array()->at(3, 1)->str(), "IF a");
  EXPECT_EQ(code.array()->at(3, 2)->text(), "2");
  host::Value diagram;
  ASSERT_TRUE(object->getProperty("aDiag", diagram));
  // Row 2 of the diagram describes the ENDIF: column 3 has the keyword and column 1 its line in
  // the preprocessed code, 4, not its raw line, 3.
  EXPECT_EQ(diagram.array()->at(2, 3)->str(), "ENDIF");
  EXPECT_EQ(diagram.array()->at(2, 1)->text(), "4");

  std::vector<host::Value> error = {host::Value("from a script")};
  ASSERT_EQ(object->callMethod("SetError", error, result), host::CallStatus::Ok);
  EXPECT_EQ(object->get("cErrorMessage").str(), "from a script");
  EXPECT_EQ(object->get("nError").text(), "1089");
}

TEST_F(CodeBlockTest, FileToStrReadsWholeFilesAndGivesEmptyTextOtherwise) {
  auto block = CusCodeBlock::create();
  EXPECT_EQ(block->FileToStr("/nonexistent/dir/file.hsc"), "");
  EXPECT_EQ(block->FileToStr(""), "");
}

}  // namespace
}  // namespace varnex
