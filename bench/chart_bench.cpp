// Chart export: a 750 x 480 column chart of 24 points (the log page's hits per hour) drawn and
// written as a GIF file, and drawn and encoded in memory only.
#include <benchmark/benchmark.h>

#include <string>

#include "host/chart/chart_space.h"
#include "host/sys/test_dir.h"

namespace {

// Both benchmarks draw this chart, so their figures rest on the same 24 points. The comparison
// counts as 0 or 1, which adds 20 to hours 9 to 17: hour 8 gives 296 % 50 = 46, hour 9 gives 333 %
// 50 + 20 = 53. Category and value are pushed together, so both lists stay equally long and in
// step.
void hourlyChart(host::chart::ChartSpace& space) {
  host::Error error;
  space.hasTitle = true;
  space.titleCaption = "Hits per hour";
  space.titleBold = true;
  host::chart::Chart& chart = space.addChart();
  chart.setType(0, error);
  chart.hasLegend = true;
  chart.setPlotAreaColor("lightyellow", error);
  host::chart::Series& series = chart.addSeries();
  series.caption = "Hits";
  series.setColor("darkred", error);
  for (int hour = 0; hour < 24; ++hour) {
    series.categories.push_back(std::to_string(hour));
    series.values.push_back(double((hour * 37) % 50 + 20 * (hour > 8 && hour < 18)));
  }
}

void BM_ColumnChartGifFile(benchmark::State& state) {
  host::sys::TestDir dir;
  const std::string path = dir / "IMG_bench.gif";
  host::Error error;
  // Building the chart space is timed here too; the in-memory benchmark builds its chart once,
  // before its loop.
  for (auto _ : state) {
    host::chart::ChartSpace space;
    hourlyChart(space);
    if (!space.exportPicture(path, "gif", 750, 480, error)) state.SkipWithError("export failed");
  }
  state.counters["charts/s"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ColumnChartGifFile)->Unit(benchmark::kMillisecond);

void BM_ColumnChartGifInMemory(benchmark::State& state) {
  host::chart::ChartSpace space;
  hourlyChart(space);
  host::Error error;
  // Declared outside the loop so that the last picture's size is still there for the counter
  // below.
  size_t bytes = 0;
  for (auto _ : state) bytes = space.gifBytes(750, 480, error).size();
  state.counters["charts/s"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["gif bytes"] = double(bytes);
}
BENCHMARK(BM_ColumnChartGifInMemory)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
