// Benchmarks of the report engine: a 1,000-record member list laid out, and printed to PDF
// through the PDF writer driver (layout, drawing and writing the file).
#include <benchmark/benchmark.h>

#include <filesystem>

#include "host/report/printers.h"
#include "host/report/report_clauses.h"
#include "host/report/report_command.h"
#include "host/report/report_definition.h"
#include "host/report/report_engine.h"
#include "host/report/report_test_support.h"
#include "host/sys/file_io.h"
#include "host/sys/test_dir.h"

namespace {

using namespace host::report;

// Parsing the definition and building the table happen once, before the loop, so only layoutReport
// is timed.
void BM_LayoutMemberList(benchmark::State& state) {
  DefinitionResult def = parseReportDefinition(testing::kMemberListDefinition, "members.xml");
  ReportClauses clauses;
  testing::MemoryTable table = testing::memberTable(int(state.range(0)));
  testing::MemoryEvaluator eval(table);
  for (auto _ : state) {
    LayoutResult r = layoutReport(*def.definition, clauses, table, eval);
    if (r.error.failed()) state.SkipWithError(r.error.message.c_str());
    benchmark::DoNotOptimize(r.report);
  }
  // Counts records rather than reports: 10 passes over 1,000 records give 10,000 items.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LayoutMemberList)->Arg(1000)->Unit(benchmark::kMillisecond);

// Unlike the layout benchmark, this one passes the definition as a path, so the XML must be on
// disk before the first pass.
void BM_PrintMemberListToPdf(benchmark::State& state) {
  host::sys::TestDir dir;
  std::string definition = dir / "members.xml";
  host::sys::writeFile(definition, testing::kMemberListDefinition);
  testing::MemoryTable table = testing::memberTable(int(state.range(0)));
  testing::MemoryEvaluator eval(table);
  Printers printers;
  int pages = 0;
  for (auto _ : state) {
    // Every pass uses the same output name, so files don't pile up. The name given ends in .ps
    // while the size below is read from members.pdf, so the two must keep the same stem.
    ReportOutcome r =
        printReport({definition, "", dir / "members.ps"}, printers.pdfWriter(), table, eval);
    if (r.error.failed()) state.SkipWithError(r.error.message.c_str());
    pages = r.pages;
  }
  state.counters["pages"] = pages;
  // Read after the loop, since file_size throws if the PDF does not exist. A kB here is 1,024
  // bytes, so 2,048 bytes show as 2.
  state.counters["pdf_kB"] = double(std::filesystem::file_size(dir / "members.pdf")) / 1024;
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PrintMemberListToPdf)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
