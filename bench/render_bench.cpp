// Table rendering: 5,000 rows of 3 columns as the HTML table and 20,000 rows of 3 columns as
// the preformatted listing, from a real table file, into an in-memory response.
#include <benchmark/benchmark.h>

#include <string>

#include "host/core/runtime.h"
#include "host/data/cursor.h"
#include "host/data/data_session.h"
#include "host/sys/test_dir.h"
#include "http/response_classes.h"
#include "render/render_classes.h"
#include "render/show_cursor.h"

namespace {

constexpr int kColumns = 3;

// A runtime with one table of rows records: a name C(12), an amount N(10,2), a date (a
// different one in every record).
struct Fixture {
  explicit Fixture(int rows) {
    registerResponseClasses();
    registerRenderClasses();
    rt.settings().deleted = true;
    host::Error err;
    auto& s = host::data::dataSession(rt);
    s.createTable(dir / "bench",
                  {{"name", host::Type::Character, 12, 0, false},
                   {"amount", host::Type::Numeric, 10, 2, false},
                   {"joined", host::Type::Date, 8, 0, false}},
                  "bench", err);
    host::data::Cursor& c = *s.current();
    for (int i = 0; i < rows; ++i)
      c.append({{0, host::Value("Member " + std::to_string(i))},
                {1, host::Value(i * 1.25, 2)},
                {2, host::Value(host::Date::fromCivil(1970, 1, 1)->addDays(i))}},
               err);
  }
  host::sys::TestDir dir;
  host::Runtime rt;
  host::RuntimeScope scope{rt};
};

void render(benchmark::State& state, int rows) {
  Fixture fixture(rows);
  size_t bytes = 0;
  for (auto _ : state) {
    auto sc = qxShowCursor::create();
    sc->ShowCursor();
    std::string out = sc->GetOutput();
    bytes = out.size();
    benchmark::DoNotOptimize(out);
  }
  state.counters["cells/s"] =
      benchmark::Counter(double(rows) * kColumns, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["page bytes"] = double(bytes);
}

void BM_Table5000x3(benchmark::State& state) { render(state, 5000); }
void BM_Listing20000x3(benchmark::State& state) { render(state, 20000); }

BENCHMARK(BM_Table5000x3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Listing20000x3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
