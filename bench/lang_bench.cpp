// Host language benchmarks: (a) numeric work and string building, (b) method calls, each beside
// the same program in Lua 5.4 and Python 3 (run as processes that time their own loop, so start-up
// is not counted), and (c) merging a 50 KB template with 500 expressions.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "host/core/runtime.h"
#include "host/lang/interp.h"
#include "host/lang/lang.h"
#include "host/lang/parser.h"
#include "host/lang/table_engine.h"

namespace {

constexpr int kCount = 100000;

std::string readBenchFile(const std::string& name) {
  std::ifstream in(std::string(LANG_BENCH_DIR) + "/" + name);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Runs a program's main code with one numeric argument, parsed once; with a table selected
// when withTable (names are then looked up among its fields first).
void runHost(benchmark::State& state, const char* file, bool withTable = false) {
  host::Runtime rt;
  host::RuntimeScope scope(rt);
  host::Error err;
  if (withTable) {
    host::lang::attachTableEngine(rt);
    host::Value ignored;
    if (!host::lang::runCode(rt, "CREATE CURSOR t (nAmount N(8, 2), cName C(20), dWhen D)", ignored,
                             err)) {
      state.SkipWithError(err.message.c_str());
      return;
    }
  }
  auto prog = host::lang::parseSource(readBenchFile(file), file, err);
  if (!prog) {
    state.SkipWithError(err.message.c_str());
    return;
  }
  host::lang::Interp& x = host::lang::interpOf(rt);
  for (auto _ : state) {
    std::vector<host::lang::ArgValue> args{{host::Value(kCount), {}}};
    host::Value result;
    bool ok = host::lang::guarded(err, [&] { result = x.runMain(prog, args, false); });
    if (!ok) {
      state.SkipWithError(err.message.c_str());
      return;
    }
    benchmark::DoNotOptimize(result);
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}

// Runs the Lua or Python version; the script prints its seconds per run.
void runExternal(benchmark::State& state, const char* interpreter, const char* file) {
  std::string cmd = std::string(interpreter) + " " + LANG_BENCH_DIR + "/" + file + " " +
                    std::to_string(kCount) + " 5 2>/dev/null";
  for (auto _ : state) {
    FILE* p = popen(cmd.c_str(), "r");
    double seconds = 0;
    int got = p ? std::fscanf(p, "%lf", &seconds) : 0;
    if (p) pclose(p);
    if (got != 1 || seconds <= 0) {
      state.SkipWithError((std::string(interpreter) + " is not available").c_str());
      return;
    }
    state.SetIterationTime(seconds);
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_LoopHost(benchmark::State& s) { runHost(s, "lang_loop.hsc"); }
void BM_LoopHostTableSelected(benchmark::State& s) { runHost(s, "lang_loop.hsc", true); }
void BM_LoopLua(benchmark::State& s) { runExternal(s, "lua5.4", "lang_loop.lua"); }
void BM_LoopPython(benchmark::State& s) { runExternal(s, "python3", "lang_loop.py"); }
void BM_MethodsHost(benchmark::State& s) { runHost(s, "lang_methods.hsc"); }
void BM_MethodsLua(benchmark::State& s) { runExternal(s, "lua5.4", "lang_methods.lua"); }
void BM_MethodsPython(benchmark::State& s) { runExternal(s, "python3", "lang_methods.py"); }

// A 50 KB page: 500 expressions between runs of about 100 bytes of markup.
std::string makeTemplate() {
  std::string t;
  for (int i = 0; i < 500; ++i) {
    t += "<tr class=\"row\"><td style=\"padding: 2px 4px; border: 1px solid #ccc\">item ";
    t += std::to_string(i);
    t += "</td><td>";
    t += (i % 2) ? "<%= lcName %>" : "<%= TRANSFORM(lnValue * 2) %>";
    t += "</td></tr>\n";
  }
  while (t.size() < 50 * 1024)
    t += "<!-- padding to fifty kilobytes of page text ----------- -->\n";
  return t;
}

void BM_Template50k(benchmark::State& state) {
  host::Runtime rt;
  host::RuntimeScope scope(rt);
  host::PrivateFrame frame("handler");
  frame.declare("lcName", host::Value("Rostavia member"));
  frame.declare("lnValue", host::Value(21));
  std::string tpl = makeTemplate();
  std::string out;
  host::Error err;
  for (auto _ : state) {
    if (!host::lang::mergeTemplate(rt, tpl, out, err)) {
      state.SkipWithError(err.message.c_str());
      return;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * int64_t(tpl.size()));
  state.counters["template_bytes"] = double(tpl.size());
}

BENCHMARK(BM_LoopHost)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoopHostTableSelected)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoopLua)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoopPython)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MethodsHost)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MethodsLua)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MethodsPython)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Template50k)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
