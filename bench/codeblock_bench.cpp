// Code block execution against the host interpreter: the same 100,000-pass counted loop with a
// text block per pass, run (a) by CusCodeBlock — the object walks its code table, the host runs
// the loop and calls back once per pass, each pass a body run one level deeper with the text
// merged by the object — and (b) directly by the interpreter as one compiled program. Both write
// their merged text to the same text-merge output file; the first run of each checks the text
// (the host's TEXT writes each line break before its line, the object after it). (c) is (a) with
// the text collected and handed over at the end.
#include <benchmark/benchmark.h>

#include <string>

#include "host/core/runtime.h"
#include "host/lang/lang.h"
#include "host/sys/file_io.h"
#include "host/sys/system.h"
#include "host/sys/unique_name.h"
#include "script/code_block.h"
#include "script/code_block_language_host.h"

namespace {

constexpr int kPasses = 100000;

const std::string kCode = "FOR i = 1 TO " + std::to_string(kPasses) +
                          "\r\n"
                          "TEXT\r\n"
                          "Row <<i>>: <<i * 2>> items\r\n"
                          "ENDTEXT\r\n"
                          "ENDFOR\r\n";

struct Setup {
  host::Runtime rt;
  host::RuntimeScope scope{rt};
  std::string file = host::sys::tempDirectory() + "/codeblock_bench" + host::sys::uniqueName();

  Setup() {
    varnex::registerCodeBlockClasses();
    varnex::setCodeBlockHost(rt, varnex::makeLanguageCodeBlockHost(rt));
  }
  ~Setup() { std::remove(file.c_str()); }
  // Opens the text-merge output anew (empty) for one run.
  bool open(benchmark::State& state) {
    return statement(state, "SET TEXTMERGE ON TO \"" + file + "\"");
  }
  bool close(benchmark::State& state) { return statement(state, "SET TEXTMERGE TO"); }
  bool statement(benchmark::State& state, const std::string& s) {
    host::Error err;
    if (host::lang::runStatement(rt, s, err)) return true;
    state.SkipWithError(err.message.c_str());
    return false;
  }
  std::string output() const { return host::sys::readFile(file).value_or(""); }
};

std::string expectedOutput() {
  std::string out;
  for (int i = 1; i <= kPasses; ++i)
    out += "Row " + std::to_string(i) + ": " + std::to_string(i * 2) + " items\r\n";
  return out;
}

void runBlock(benchmark::State& state, bool accumulate) {
  Setup s;
  bool checked = false;
  for (auto _ : state) {
    if (!s.open(state)) return;
    auto block = varnex::CusCodeBlock::create();
    block->lAccumulateMergedText = accumulate;
    host::Value result = block->Execute(host::Value(kCode));
    if (block->lError) {
      state.SkipWithError(block->cErrorMessage.c_str());
      return;
    }
    benchmark::DoNotOptimize(result);
    if (!s.close(state)) return;
    if (!checked && s.output() != expectedOutput()) {
      state.SkipWithError("the code block wrote other text than expected");
      return;
    }
    checked = true;
  }
  state.SetItemsProcessed(state.iterations() * kPasses);
}

void BM_CodeBlockLoop(benchmark::State& state) { runBlock(state, false); }
void BM_CodeBlockLoopAccumulated(benchmark::State& state) { runBlock(state, true); }

void BM_HostLoop(benchmark::State& state) {
  Setup s;
  bool checked = false;
  for (auto _ : state) {
    if (!s.open(state)) return;
    host::Value result;
    host::Error err;
    if (!host::lang::runCode(s.rt, kCode, result, err)) {
      state.SkipWithError(err.message.c_str());
      return;
    }
    benchmark::DoNotOptimize(result);
    if (!s.close(state)) return;
    // The host's own TEXT puts each line break before its line. Checked once, outside the
    // measure's concern: building the expected text is as much work as the run.
    if (!checked) {
      const std::string rows = expectedOutput();
      if (s.output() != "\r\n" + rows.substr(0, rows.size() - 2)) {
        state.SkipWithError("the host wrote other text than expected");
        return;
      }
      checked = true;
    }
  }
  state.SetItemsProcessed(state.iterations() * kPasses);
}

}  // namespace

BENCHMARK(BM_HostLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CodeBlockLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CodeBlockLoopAccumulated)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
