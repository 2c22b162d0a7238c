// Response writing: a 100 KB page from 10,000 small pieces through each response variant,
// beside appending the same pieces to a std::string.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "host/core/ref.h"
#include "host/sys/system.h"
#include "http/response_file.h"
#include "http/response_string.h"
#include "http/response_string_no_buffer.h"

namespace {

constexpr int kPieces = 10000;
constexpr size_t kPageSize = 100 * 1024;

// 10,000 pieces of 8 to 12 bytes that add up to 100 KB, like the cells of a rendered table.
const std::vector<std::string>& pieces() {
  static const std::vector<std::string> list = [] {
    std::vector<std::string> out;
    out.reserve(kPieces);
    size_t total = 0;
    for (int i = 0; i < kPieces; ++i) {
      size_t left = kPageSize - total;
      size_t len = i == kPieces - 1 ? left : 8 + size_t(i % 5);
      out.emplace_back(len, char('a' + i % 26));
      total += len;
    }
    return out;
  }();
  return list;
}

void setCounters(benchmark::State& state) {
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPageSize));
  state.counters["pieces"] = kPieces;
}

void BM_PlainString(benchmark::State& state) {
  const auto& list = pieces();
  for (auto _ : state) {
    std::string page;
    for (const auto& p : list) page.append(p);
    benchmark::DoNotOptimize(page.data());
  }
  setCounters(state);
}
BENCHMARK(BM_PlainString);

template <class Response, bool kFast>
void writeAll(Response& r) {
  for (const auto& p : pieces()) {
    if constexpr (kFast)
      r.FastWrite(p);
    else
      r.Write(p);
  }
}

// The in-memory variant: written, then taken with GetOutput.
template <bool kFast>
void BM_ResponseStringNoBuffer(benchmark::State& state) {
  for (auto _ : state) {
    auto r = host::make<qxResponseStringNoBuffer>();
    writeAll<qxResponse, kFast>(*r);
    std::string page = r->GetOutput();
    benchmark::DoNotOptimize(page.data());
  }
  setCounters(state);
}
BENCHMARK(BM_ResponseStringNoBuffer<false>)->Name("BM_ResponseStringNoBuffer/Write");
BENCHMARK(BM_ResponseStringNoBuffer<true>)->Name("BM_ResponseStringNoBuffer/FastWrite");

// The buffered variant: past 2,500 characters the page moves to a temporary file, which
// GetOutput reads back and deletes.
template <bool kFast>
void BM_ResponseString(benchmark::State& state) {
  for (auto _ : state) {
    auto r = host::make<qxResponseString>();
    writeAll<qxResponse, kFast>(*r);
    std::string page = r->GetOutput();
    benchmark::DoNotOptimize(page.data());
  }
  setCounters(state);
}
BENCHMARK(BM_ResponseString<false>)->Name("BM_ResponseString/Write");
BENCHMARK(BM_ResponseString<true>)->Name("BM_ResponseString/FastWrite");

// The file variant over one output file in the temp directory, closed by its release as the
// server does once the handler is done.
template <bool kFast>
void BM_ResponseFile(benchmark::State& state) {
  const std::string path = host::sys::tempDirectory() + "/http_bench_output.htm";
  for (auto _ : state) {
    auto r = qxResponseFile::create(path);
    writeAll<qxResponse, kFast>(*r);
    r.reset();
  }
  std::remove(path.c_str());
  setCounters(state);
}
BENCHMARK(BM_ResponseFile<false>)->Name("BM_ResponseFile/Write");
BENCHMARK(BM_ResponseFile<true>)->Name("BM_ResponseFile/FastWrite");

}  // namespace

BENCHMARK_MAIN();
