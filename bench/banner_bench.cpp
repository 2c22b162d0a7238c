// A banner pick from a table of three, with and without its display count, on one core: the
// part of a member-list request spent on the page's rotating banner.
#include <benchmark/benchmark.h>

#include "host/core/runtime.h"
#include "host/sys/test_dir.h"
#include "services/qx_banner.h"

using host::Value;

namespace {

struct Banners {
  host::sys::TestDir dir;
  host::Runtime rt;
  host::RuntimeScope scope{rt};
  host::Ref<services::qxBanner> banner = host::make<services::qxBanner>();

  explicit Banners(int maxHits) {
    banner->Init(Value(std::string(dir.path())));
    for (const char* id : {"one", "two", "three"})
      banner->AddBanner(Value(std::string("/img/") + id + ".png"), Value("/go"), Value("/there"),
                        Value(), Value(), Value(1), Value("LIST"), Value(maxHits), Value(id));
  }
};

// The rotation the list page uses: the next banner of type LIST, counted.
void BM_ListBannerUnlimited(benchmark::State& state) {
  Banners b(0);
  for (auto _ : state)
    benchmark::DoNotOptimize(b.banner->GetBanner(Value(b.banner->nCurrentBanner), Value("LIST")));
}
BENCHMARK(BM_ListBannerUnlimited);

// The same with a display limit far off: one conditional write per display.
void BM_ListBannerLimited(benchmark::State& state) {
  Banners b(1000000000);
  for (auto _ : state)
    benchmark::DoNotOptimize(b.banner->GetBanner(Value(b.banner->nCurrentBanner), Value("LIST")));
}
BENCHMARK(BM_ListBannerLimited);

// A pick of a type that has no banner: the table read alone.
void BM_PickOfAnEmptyType(benchmark::State& state) {
  Banners b(0);
  for (auto _ : state) benchmark::DoNotOptimize(b.banner->GetBanner(Value(1), Value("NONE")));
}
BENCHMARK(BM_PickOfAnEmptyType);

}  // namespace

BENCHMARK_MAIN();
