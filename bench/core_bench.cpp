// Host core hot paths: member lookup by name, and creating and releasing objects.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "host/core/class_builder.h"
#include "host/core/class_table.h"
#include "host/core/object.h"

namespace {

// Thirteen properties and one method give the lookups by name a class of some size to search. The
// seven strings also have to be built and destroyed with each object the creation benchmarks make.
class Sample : public host::Custom {
  HOST_CLASS(Sample, host::Custom)
 public:
  std::string cServerID = "server";
  std::string cTempFilePath, cTemplate, cAppIniFile, cAppName, cHTMLPagePath, cDataPath;
  int nTimerInterval = 200, nScriptMode = 3, nRequests = 0;
  bool lShowStatus = true, lLogToFile = true, lSaveRequestFiles = false;
  int Count() { return ++nRequests; }
};
// The class goes by BenchSample, not by its C++ name; BM_CreateObjectByName asks for it under that
// name in small letters.
HOST_DEFINE_CLASS(Sample, "BenchSample")
void Sample::describe(host::ClassBuilder<Sample>& c) {
  c.property("cServerID", &Sample::cServerID)
      .property("cTempFilePath", &Sample::cTempFilePath)
      .property("cTemplate", &Sample::cTemplate)
      .property("cAppIniFile", &Sample::cAppIniFile)
      .property("cAppName", &Sample::cAppName)
      .property("cHTMLPagePath", &Sample::cHTMLPagePath)
      .property("cDataPath", &Sample::cDataPath)
      .property("nTimerInterval", &Sample::nTimerInterval)
      .property("nScriptMode", &Sample::nScriptMode)
      .property("nRequests", &Sample::nRequests)
      .property("lShowStatus", &Sample::lShowStatus)
      .property("lLogToFile", &Sample::lLogToFile)
      .property("lSaveRequestFiles", &Sample::lSaveRequestFiles)
      .method("Count", &Sample::Count);
}

// The name is asked for in capitals while describe() lists it as nScriptMode, so the lookup has to
// bridge the letter case.
void BM_PropertyGetByName(benchmark::State& state) {
  host::Ref<host::Object> o = host::make<Sample>();
  host::Value v;
  for (auto _ : state) {
    o->getProperty("NSCRIPTMODE", v);
    benchmark::DoNotOptimize(v);
  }
}
BENCHMARK(BM_PropertyGetByName);

void BM_PropertySetByName(benchmark::State& state) {
  host::Ref<host::Object> o = host::make<Sample>();
  // Made once, ahead of the loop, so that only the lookup and the store are timed.
  host::Value v(5);
  for (auto _ : state) benchmark::DoNotOptimize(o->setProperty("nTimerInterval", v));
}
BENCHMARK(BM_PropertySetByName);

void BM_DynamicPropertyGetByName(benchmark::State& state) {
  host::Ref<host::Object> o = host::make<host::Empty>();
  for (int i = 0; i < int(state.range(0)); ++i)
    o->addProperty("FIELD" + std::to_string(i), host::Value(i));
  // The field added last, in small letters: with 4 fields it is field3, with 32 it is field31. A
  // search from the front would have the longest way to it. The argument must be at least 1, or
  // the name would belong to no field.
  std::string last = "field" + std::to_string(state.range(0) - 1);
  host::Value v;
  for (auto _ : state) {
    o->getProperty(last, v);
    benchmark::DoNotOptimize(v);
  }
}
// Two sizes show how the cost of a lookup grows with the number of fields.
BENCHMARK(BM_DynamicPropertyGetByName)->Arg(4)->Arg(32);

void BM_MethodCallByName(benchmark::State& state) {
  host::Ref<host::Object> o = host::make<Sample>();
  host::Value result;
  std::vector<host::Value> args;
  for (auto _ : state) {
    o->callMethod("count", args, result);
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_MethodCallByName);

void BM_CreateAndReleaseNative(benchmark::State& state) {
  for (auto _ : state) {
    // The reference ends with the pass, so the release is timed together with the creation.
    host::Ref<host::Object> o = host::make<Sample>();
    benchmark::DoNotOptimize(o.get());
  }
}
BENCHMARK(BM_CreateAndReleaseNative);

void BM_CreateObjectByName(benchmark::State& state) {
  // Has to come before the first createObject, which finds the class by its name; it stays outside
  // the timed loop.
  host::ClassTable::global().add<Sample>();
  for (auto _ : state) {
    host::Ref<host::Object> o = host::createObject("benchsample");
    benchmark::DoNotOptimize(o.get());
  }
}
BENCHMARK(BM_CreateObjectByName);

void BM_CreateRecordObject(benchmark::State& state) {
  for (auto _ : state) {
    host::Ref<host::Object> o = host::make<host::Empty>();
    // The names F0 to F7 are put together inside the loop, so that string work is part of the
    // figure.
    for (int i = 0; i < 8; ++i) o->addProperty("F" + std::to_string(i), host::Value(i));
    benchmark::DoNotOptimize(o.get());
  }
}
BENCHMARK(BM_CreateRecordObject);

}  // namespace

BENCHMARK_MAIN();
