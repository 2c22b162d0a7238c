// libFuzzer target for the language's table statements and SQL: the input runs as a program over
// two small cursors, with every limit on. Inputs that could name or write files (table files,
// paths, COPY, the default folder) are skipped, so that a run touches nothing outside its
// in-memory cursors. Any crash, hang or sanitizer report is a fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "host/core/runtime.h"
#include "host/core/text.h"
#include "host/lang/lang.h"
#include "host/lang/table_engine.h"
#include "tests/lang/fuzz_limits.h"

namespace {

constexpr std::string_view kSetup =
    "CREATE CURSOR a (id I, who C(6), amt N(8,2), notes M NULL)\n"
    "INSERT INTO a VALUES (1, 'Bob', 10.5, 'x')\n"
    "INSERT INTO a VALUES (2, 'Ann', 3, .NULL.)\n"
    "INSERT INTO a VALUES (3, 'Cy', 0, 'y')\n"
    "INDEX ON id TAG id\n"
    "CREATE CURSOR b (bid I, id I, what C(10))\n"
    "INSERT INTO b VALUES (10, 2, 'pen')\n"
    "INSERT INTO b VALUES (11, 1, 'ink')\n"
    "INSERT INTO b VALUES (12, 9, 'pad')\n"
    "GO TOP\n";

bool namesFiles(std::string_view text) {
  std::string u = host::upper(text);
  for (std::string_view w :
       {"TABLE", "USE", "COPY", "DBF", "FILE", "DEFA", "PATH", "PROC", "DIR", "/", "\\", ":"})
    if (u.find(w) != std::string::npos) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (namesFiles(text)) return 0;
  host::Runtime rt;
  host::RuntimeScope scope(rt);
  lang_fuzz::applyFuzzLimits(rt);
  host::lang::attachTableEngine(rt);
  host::Value result;
  host::Error err;
  if (!host::lang::runCode(rt, kSetup, result, err)) std::abort();  // the setup itself must run
  host::lang::runCode(rt, text, result, err);
  return 0;
}
