// The language's C++ operations, compiled files, text merge to files, the template merger and
// the varnex tool as a real process. Files live in a fresh temporary directory per test.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "host/core/class_builder.h"
#include "host/core/class_table.h"
#include "host/core/runtime.h"
#include "host/lang/compiler.h"
#include "host/lang/lang.h"

namespace fs = std::filesystem;

namespace {

// Owns a uniquely named directory for the lifetime of the object and deletes it with everything in
// it at the end. Tests pass bare file names, which file() turns into full paths, so the current
// directory does not matter.
class TempDir {
 public:
  TempDir() {
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/varnex_lang_XXXXXX";
    path_ = mkdtemp(tmpl);
  }
  ~TempDir() {
    std::error_code ec;
    // The error_code overload reports failure without throwing, which a destructor must not do.
    fs::remove_all(path_, ec);
  }
  std::string file(const std::string& name) const { return (path_ / name).string(); }
  void write(const std::string& name, const std::string& text) const {
    // Binary mode keeps line ends as given. The temporary stream closes at the end of the
    // statement, so the file is complete before the next step reads it.
    std::ofstream(file(name), std::ios::binary) << text;
  }
  std::string read(const std::string& name) const {
    std::ifstream in(file(name), std::ios::binary);
    // A file that cannot be opened reads as an empty string, so a missing file shows up in the
    // caller's comparison.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  fs::path path_;
};

// Shared base of the tests: one runtime per test, made current for the whole test, with everything
// the scripts print collected in out.
struct Fixture : testing::Test {
  host::Runtime rt;
  // Declared after rt because it refers to it: members are built in this order and destroyed in
  // reverse, so the scope ends before the runtime does.
  host::RuntimeScope scope{rt};
  std::string out;
  TempDir dir;
  void SetUp() override {
    host::lang::setOutput(rt, [this](std::string_view s) { out += s; });
  }
  // Returns the value as text, so tests can compare numbers as printed. A failed evaluation is
  // recorded and the test continues with the text of whatever v holds.
  std::string eval(std::string_view expr) {
    host::Value v;
    host::Error err;
    EXPECT_TRUE(host::lang::evaluate(rt, expr, v, err)) << err.message;
    return v.text();
  }
};

// A native class for scripts to drive and to subclass.
class Greeter : public host::Object {
  HOST_CLASS(Greeter, host::Object)
 public:
  std::string cName = "native";
  std::string Hello(const std::string& who) { return "hello " + who + " from " + cName; }
};
HOST_DEFINE_CLASS(Greeter, "Greeter")
void Greeter::describe(host::ClassBuilder<Greeter>& c) {
  // These are the names scripts use. The property is bound to the member itself, so o.cName =
  // 'script' changes the string that Hello reads.
  c.property("cName", &Greeter::cName).method("Hello", &Greeter::Hello);
}

using LangApi = Fixture;

TEST_F(LangApi, EvaluateTypeAndStatementsRunInTheCallersScope) {
  host::PrivateFrame frame("handler");
  frame.declare("lcCursor", host::Value("<table>"));
  EXPECT_EQ(eval("lcCursor + '!'"), "<table>!");
  EXPECT_EQ(host::lang::typeOf(rt, "lcCursor"), 'C');
  // 'U' covers three different failures: an unknown name, an expression that does not parse, and
  // one that fails when evaluated, such as 1/0.
  EXPECT_EQ(host::lang::typeOf(rt, "nope"), 'U');
  EXPECT_EQ(host::lang::typeOf(rt, "1 +"), 'U');
  EXPECT_EQ(host::lang::typeOf(rt, "1/0"), 'U');
  host::Error err;
  // Variable names are stored in upper case, which is why lnMade is looked up as LNMADE below.
  ASSERT_TRUE(host::lang::runStatement(rt, "lnMade = 42", err)) << err.message;
  // The statement's new variable is a private of the handler's frame.
  ASSERT_NE(rt.frame().privates.count("LNMADE"), 0u);
  EXPECT_EQ(eval("lnMade"), "42");
  EXPECT_FALSE(host::lang::runStatement(rt, "x = undefinedName", err));
  EXPECT_EQ(err.number, 12);
  // The error carries the source text of the failing statement.
  EXPECT_EQ(err.code, "x = undefinedName");
}

TEST_F(LangApi, TemplateMergerSeesTheHandlersPrivatesAndReportsErrors) {
  host::PrivateFrame frame("handler");
  frame.declare("lcTitle", host::Value("Members"));
  frame.declare("lnCount", host::Value(3));
  std::string merged;
  host::Error err;
  const char* tpl =
      "<h1><%= lcTitle %></h1>\n<% FOR i = 1 TO lnCount %><li><<i>></li><% ENDFOR %>\n<%= 1.50*2 "
      "%>";
  ASSERT_TRUE(host::lang::mergeTemplate(rt, tpl, merged, err)) << err.message;
  // The line break after ENDFOR is kept, while the loop tags add nothing of their own. 1.50*2
  // gives 3.00 because the product keeps the two decimals of its operand.
  EXPECT_EQ(merged, "<h1>Members</h1>\n<li>1</li><li>2</li><li>3</li>\n3.00");
  // Merged twice from the cache: same text.
  std::string again;
  ASSERT_TRUE(host::lang::mergeTemplate(rt, tpl, again, err));
  EXPECT_EQ(again, merged);

  EXPECT_FALSE(host::lang::mergeTemplate(rt, "a\nb <%= noSuchVar %>", merged, err));
  EXPECT_EQ(err.number, 12);
  EXPECT_EQ(err.line, 2);
  EXPECT_NE(err.code.find("noSuchVar"), std::string::npos);
  EXPECT_EQ(merged, "a\nb ") << "what was merged before the error stays";
  // A block without its end and a tag without its closing mark both count as syntax errors, number
  // 10.
  EXPECT_FALSE(host::lang::mergeTemplate(rt, "x <% IF .T. %> no end", merged, err));
  EXPECT_EQ(err.number, 10);
  EXPECT_FALSE(host::lang::mergeTemplate(rt, "x <%= 1", merged, err));
  EXPECT_EQ(err.number, 10);
}

TEST_F(LangApi, TextMergeToAFileAndToAVariable) {
  std::string file = dir.file("merge.txt");
  host::Error err;
  host::Value result;
  std::string code =
      "name = 'Ann'\n"
      "SET TEXTMERGE ON\n"
      "SET TEXTMERGE TO '" +
      file +
      "' NOSHOW\n"
      "\\Hello <<name>>\n"
      "\\\\ and more\n"
      "TEXT\n"
      "block <<1+1>>\n"
      "ENDTEXT\n"
      "SET TEXTMERGE TO\n"
      "TEXT TO lcVar TEXTMERGE NOSHOW\n"
      "one <<name>>\n"
      "two\n"
      "ENDTEXT\n"
      "RETURN lcVar\n";
  ASSERT_TRUE(host::lang::runCode(rt, code, result, err)) << err.message;
  // The single backslash writes its line end before the text, hence the leading break. The TEXT
  // block starts on a new line and the break before ENDTEXT is dropped, so the file ends in "block
  // 2".
  EXPECT_EQ(dir.read("merge.txt"), "\r\nHello Ann and more\r\nblock 2");
  EXPECT_EQ(result.text(), "one Ann\r\ntwo");
  // ADDITIVE appends to the file.
  ASSERT_TRUE(host::lang::runCode(
      rt, "SET TEXTMERGE TO '" + file + "' ADDITIVE\n\\\\!\nSET TEXTMERGE TO", result, err));
  EXPECT_EQ(dir.read("merge.txt"), "\r\nHello Ann and more\r\nblock 2!");
  // SET TEXTMERGE TO without a name closes the file but leaves merging switched on, so on is true
  // while outputFile is empty.
  auto info = host::lang::textMergeInfo(rt);
  EXPECT_TRUE(info.on);
  EXPECT_EQ(info.open, "<<");
  EXPECT_TRUE(info.outputFile.empty());
}

TEST_F(LangApi, CompiledFileRunsWithoutItsSource) {
  dir.write(
      "prog.hsc",
      "LPARAMETERS tcWho\n? 'hi ' + tcWho\nRETURN twice(21)\nFUNCTION twice(n)\nRETURN n * 2\n");
  host::Error err;
  ASSERT_TRUE(host::lang::compileFile(dir.file("prog.hsc"), err)) << err.message;
  // With the source gone, only prog.hcb, which compileFile wrote beside it, can supply the
  // program.
  fs::remove(dir.file("prog.hsc"));
  host::Value result;
  host::Value args[] = {host::Value("there")};
  // tcWho receives "there", and twice(21) returns 42 from a routine stored in the same compiled
  // file.
  ASSERT_TRUE(host::lang::runFile(rt, dir.file("prog.hcb"), args, result, err)) << err.message;
  EXPECT_EQ(out, "hi there\n");
  EXPECT_EQ(result.text(), "42");
  // Also found without an extension.
  ASSERT_TRUE(host::lang::runFile(rt, dir.file("prog"), args, result, err)) << err.message;
}

TEST_F(LangApi, CompiledFileOfAnotherVersionOrDamagedIsRefused) {
  dir.write("v.hsc", "RETURN 1\n");
  host::Error err;
  ASSERT_TRUE(host::lang::compileFile(dir.file("v.hsc"), err));
  std::string bytes = dir.read("v.hcb");
  // The magic fills bytes 0 to 7, so index 8 holds the version. Raising it by one makes an
  // otherwise intact file that must give 1905, the version error, and not 1906, the one for
  // damaged content.
  bytes[8] = char(host::lang::kCompiledFormatVersion + 1);  // the version follows the magic
  dir.write("v.hcb", bytes);
  host::Value result;
  EXPECT_FALSE(host::lang::runFile(rt, dir.file("v.hcb"), {}, result, err));
  EXPECT_EQ(err.number, 1905);
  EXPECT_NE(err.message.find("format version"), std::string::npos) << err.message;
  // Truncated and foreign files are refused as well, without crashing.
  std::string good;
  ASSERT_TRUE(host::lang::compileSource("x = 1\n? x\n", "t", good, err));
  // The cuts fall inside the magic, shortly after the version byte, in the middle and one byte
  // before the end, so even the smallest loss has to be noticed.
  for (size_t cut : {size_t(3), size_t(12), good.size() / 2, good.size() - 1}) {
    auto p = host::lang::loadCompiled(std::string_view(good).substr(0, cut), "t", err);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(err.number, 1906);
  }
  dir.write("junk.hcb", "not compiled at all");
  EXPECT_FALSE(host::lang::runFile(rt, dir.file("junk.hcb"), {}, result, err));
  EXPECT_EQ(err.number, 1906);
}

TEST_F(LangApi, CompileErrorWritesAListingWithTheLine) {
  // The IF is never closed, which gives error 10. The compiler then leaves bad.err beside the
  // source and no bad.hcb.
  dir.write("bad.hsc", "x = 1\nIF x = 1\n  ? 'no endif'\n");
  host::Error err;
  EXPECT_FALSE(host::lang::compileFile(dir.file("bad.hsc"), err));
  EXPECT_EQ(err.number, 10);
  std::string listing = dir.read("bad.err");
  EXPECT_NE(listing.find("Line "), std::string::npos) << listing;
  EXPECT_FALSE(fs::exists(dir.file("bad.hcb")));
  dir.write("bad.hsc", "x = 1\n");
  ASSERT_TRUE(host::lang::compileFile(dir.file("bad.hsc"), err));
  EXPECT_FALSE(fs::exists(dir.file("bad.err"))) << "a successful compile removes the stale listing";
}

TEST_F(LangApi, NewerSourceRecompilesWhenDevelopmentIsOn) {
  dir.write("lib.hsc", "FUNCTION Answer\nRETURN 1\n");
  host::Error err;
  ASSERT_TRUE(host::lang::compileFile(dir.file("lib.hsc"), err));
  dir.write("lib.hsc", "FUNCTION Answer\nRETURN 2\n");
  // Both files are written within moments of each other and could carry the same time, so the
  // source is pushed five seconds ahead to be clearly newer.
  fs::last_write_time(dir.file("lib.hsc"),
                      fs::last_write_time(dir.file("lib.hcb")) + std::chrono::seconds(5));
  host::Value result;
  ASSERT_TRUE(host::lang::loadLibrary(rt, dir.file("lib.hcb"), err)) << err.message;
  // The compiled form returns 1 and the changed source 2, so the result tells which was used. The
  // lower-case name shows that routine lookup ignores case.
  ASSERT_TRUE(host::lang::callRoutine(rt, "answer", {}, result, err));
  EXPECT_EQ(result.text(), "1") << "development off: the compiled form is used as it is";
  // With development on, loading the same .hcb notices the newer source and recompiles it, so
  // Answer now gives 2.
  rt.settings().development = true;
  ASSERT_TRUE(host::lang::loadLibrary(rt, dir.file("lib.hcb"), err)) << err.message;
  ASSERT_TRUE(host::lang::callRoutine(rt, "Answer", {}, result, err));
  EXPECT_EQ(result.text(), "2");
  // The library is released by its base name, without folder or extension. Its routines go with
  // it, and a call then fails with error 1.
  EXPECT_TRUE(host::lang::releaseLibrary(rt, "lib"));
  EXPECT_FALSE(host::lang::callRoutine(rt, "Answer", {}, result, err));
  EXPECT_EQ(err.number, 1);
}

TEST_F(LangApi, SetProcedureLoadsRoutinesAndClassesByName) {
  dir.write("procs.hsc",
            "FUNCTION Shout(s)\nRETURN UPPER(s) + '!'\nDEFINE CLASS Box AS Custom\nnSize = "
            "3\nENDDEFINE\n");
  host::Value result;
  host::Error err;
  // Shout('hey') gives HEY! and nSize is 3, so the result HEY!3 needs both the function and the
  // class from the file.
  std::string code = "SET PROCEDURE TO '" + dir.file("procs.hsc") +
                     "' ADDITIVE\n"
                     "o = CREATEOBJECT('Box')\n"
                     "RETURN Shout('hey') + TRANSFORM(o.nSize)\n";
  ASSERT_TRUE(host::lang::runCode(rt, code, result, err)) << err.message;
  EXPECT_EQ(result.text(), "HEY!3");
  ASSERT_TRUE(
      host::lang::runCode(rt, "RELEASE PROCEDURE procs\nRETURN TYPE('Shout(1)')", result, err));
  // Once the file is released Shout is unknown, and TYPE answers U instead of raising an error.
  EXPECT_EQ(result.text(), "U");
  EXPECT_FALSE(
      host::lang::runCode(rt, "SET PROCEDURE TO '" + dir.file("missing.hsc") + "'", result, err));
  EXPECT_EQ(err.number, 1);
}

TEST_F(LangApi, NativeClassesAreDrivenAndSubclassedFromScripts) {
  // CREATEOBJECT and DEFINE CLASS find the class by name, so it has to be registered before the
  // script runs. The table is reached through global(), not through rt.
  host::ClassTable::global().add<Greeter>();
  host::Value result;
  host::Error err;
  // Setting o.cName affects that object alone, so p still says native. Polite's Hello raises
  // nCalls to 1 and reaches the C++ method through DODEFAULT. The class is defined after the code
  // that creates it, which the language allows.
  std::string code =
      "o = CREATEOBJECT('Greeter')\n"
      "o.cName = 'script'\n"
      "s = o.Hello('you')\n"
      "p = CREATEOBJECT('Polite')\n"
      "RETURN s + '|' + p.Hello('me') + '|' + p.cName + '|' + TRANSFORM(p.nCalls)\n"
      "DEFINE CLASS Polite AS Greeter\n"
      "  nCalls = 0\n"
      "  FUNCTION Hello(who)\n"
      "    THIS.nCalls = THIS.nCalls + 1\n"
      "    RETURN 'Dear ' + DODEFAULT(who)\n"
      "  ENDFUNC\n"
      "ENDDEFINE\n";
  ASSERT_TRUE(host::lang::runCode(rt, code, result, err)) << err.message << " line " << err.line;
  EXPECT_EQ(result.text(), "hello you from script|Dear hello me from native|native|1");
}

TEST_F(LangApi, LoopsForTheCodeBlockEngine) {
  host::PrivateFrame frame("block");
  frame.declare("n", host::Value(0));
  host::Error err;
  int passes = 0;
  // The condition is evaluated anew before each pass. The body raises n from 0 to 5, and the test
  // 5 < 5 ends the loop after five passes.
  ASSERT_TRUE(host::lang::runWhileLoop(
      rt, "n < 5",
      [&] {
        ++passes;
        host::Error e;
        host::lang::runStatement(rt, "n = n + 1", e);
        return host::lang::LoopControl::Next;
      },
      err));
  EXPECT_EQ(passes, 5);
  std::string seen;
  ASSERT_TRUE(host::lang::runCountedLoop(
      rt, "i = 1 TO 10 STEP 4",
      [&] {
        seen += eval("i") + ",";
        return host::lang::LoopControl::Next;
      },
      err));
  // The counter takes 1, 5 and 9; the next value, 13, is past the limit of 10.
  EXPECT_EQ(seen, "1,5,9,");
  seen.clear();
  ASSERT_TRUE(host::lang::runCountedLoop(
      rt, "j = 3 TO 1 STEP -1",
      [&] {
        seen += eval("j");
        // Exit after the second value leaves out 1, and a loop ended this way still counts as a
        // success.
        return seen.size() == 2 ? host::lang::LoopControl::Exit : host::lang::LoopControl::Next;
      },
      err));
  EXPECT_EQ(seen, "32");
  // The loops fail in distinct ways: 12 for an unknown variable, 10 for a clause that does not
  // parse, and 1904 for a record loop on a runtime with no table engine attached.
  EXPECT_FALSE(host::lang::runWhileLoop(
      rt, "nope > 1", [] { return host::lang::LoopControl::Next; }, err));
  EXPECT_EQ(err.number, 12);
  EXPECT_FALSE(host::lang::runCountedLoop(
      rt, "k = 1 UNTIL 3", [] { return host::lang::LoopControl::Next; }, err));
  EXPECT_EQ(err.number, 10);
  EXPECT_FALSE(host::lang::runRecordLoop(
      rt, "FOR .T.", [] { return host::lang::LoopControl::Next; }, err));
  EXPECT_EQ(err.number, 1904);
}

TEST_F(LangApi, TimeBudgetStopsARunAndTheNextRunStartsAfresh) {
  // The endless loop can end only through this budget. The run after it succeeds because the time
  // is counted per run and not summed over the runtime.
  host::lang::languageSettings(rt).timeBudget = std::chrono::milliseconds(30);
  host::Value result;
  host::Error err;
  EXPECT_FALSE(host::lang::runCode(rt, "DO WHILE .T.\nENDDO", result, err));
  EXPECT_EQ(err.number, 1903);
  EXPECT_TRUE(host::lang::runCode(rt, "RETURN 1", result, err)) << err.message;
}

// Runs the tool through the shell and returns its exit code, or -1 if it could not be started or
// did not exit normally. Since the shell parses args, callers must quote blanks, operators and
// wildcards. Error output is merged into output.
int runTool(const std::string& args, std::string& output) {
  std::string cmd = std::string(VARNEX_TOOL) + " " + args + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return -1;
  char buf[4096];
  size_t n;
  output.clear();
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) output.append(buf, n);
  // The pipe has been read to its end by now; closing it earlier could cut off a tool that is
  // still writing.
  int status = pclose(p);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(LangApi, VarnexToolExecEvalCompile) {
  std::string output;
  EXPECT_EQ(runTool("eval '2+3'", output), 0);
  EXPECT_EQ(output, "5\n");
  EXPECT_EQ(runTool("eval '1 +'", output), 1);
  EXPECT_NE(output.find("Error 10"), std::string::npos) << output;
  dir.write(
      "a.hsc",
      "LPARAMETERS x\n? 'arg ' + x\no = CREATEOBJECT('HostEvaluator')\n? o.Evaluate('6*7')\n");
  dir.write("b.hsc", "DO WHILE .T.\n");
  EXPECT_EQ(runTool("exec " + dir.file("a.hsc") + " one", output), 0);
  EXPECT_EQ(output, "arg one\n42\n");
  // The quotes keep the shell from expanding the pattern, so the tool does it. The unclosed loop
  // in b.hsc makes the exit code 1, yet a.hsc is still compiled.
  EXPECT_EQ(runTool("compile '" + dir.file("*.hsc") + "'", output), 1);
  EXPECT_NE(output.find("compiled " + dir.file("a.hsc")), std::string::npos) << output;
  EXPECT_NE(output.find("Line 1"), std::string::npos) << output;
  EXPECT_TRUE(fs::exists(dir.file("b.err")));
  // Removing the source proves that the next exec runs from a.hcb alone.
  fs::remove(dir.file("a.hsc"));
  EXPECT_EQ(runTool("exec " + dir.file("a.hcb") + " two", output), 0);
  EXPECT_EQ(output, "arg two\n42\n");
  EXPECT_EQ(runTool("exec " + dir.file("missing.hsc"), output), 1);
  EXPECT_NE(output.find("Error 1:"), std::string::npos) << output;
}

}  // namespace

// Uses no fixture and opens no RuntimeScope of its own; the runtime is handed to each call.
TEST(LangApiRelease, ByReferenceRunsAndForgettingWhatARunLeft) {
  TempDir dir;
  host::Runtime rt;
  dir.write("svc.hsc",
            "LPARAMETERS tcIn, tvOut\ntvOut = Helper(tcIn)\n"
            "DEFINE CLASS svc AS Custom\nENDDEFINE\n"
            "FUNCTION Helper(tc)\nRETURN UPPER(tc)\nENDFUNC\n");
  // The program's parameters are bound to these cells, so its assignment to tvOut lands in
  // cells[1]: "abc" goes in through the first and Helper's "ABC" comes back in the second.
  host::VariableRef cells[] = {host::make<host::Variable>(), host::make<host::Variable>()};
  cells[0]->value = host::Value("abc");
  host::Value result;
  host::Error err;
  ASSERT_TRUE(host::lang::runFileByReference(rt, dir.file("svc.hsc"), cells, result, err))
      << err.message;
  EXPECT_EQ(cells[1]->value.str(), "ABC");
  // The run's routines and class stay known until they are released.
  host::Value args[] = {host::Value("x")};
  EXPECT_TRUE(host::lang::callRoutine(rt, "Helper", args, result, err)) << err.message;
  // The first release finds the class and the second finds nothing, so the return value tells
  // whether anything was removed.
  EXPECT_TRUE(host::lang::releaseClass(rt, "svc"));
  EXPECT_FALSE(host::lang::releaseClass(rt, "svc"));
  // Releasing the class left the routines alone; they go with the program, after which Helper is
  // unknown and gives error 1.
  EXPECT_TRUE(host::lang::releaseProgram(rt, dir.file("svc.hsc")));
  EXPECT_FALSE(host::lang::callRoutine(rt, "Helper", args, result, err));
  EXPECT_EQ(err.number, 1);
  EXPECT_FALSE(host::lang::releaseProgram(rt, "svc"));
}
