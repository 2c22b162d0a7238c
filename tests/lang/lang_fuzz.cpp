// libFuzzer target for the host language: the input runs as a program, as a template and as a
// compiled form, with every limit on and file writes off. Any crash, hang or sanitizer report is
// a fault; host errors are the expected answer to bad input.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "host/core/runtime.h"
#include "host/lang/compiler.h"
#include "host/lang/lang.h"
#include "tests/lang/fuzz_limits.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  host::Runtime rt;
  host::RuntimeScope scope(rt);
  lang_fuzz::applyFuzzLimits(rt);
  host::Value result;
  host::Error err;
  host::lang::runCode(rt, text, result, err);
  std::string merged;
  host::lang::mergeTemplate(rt, text, merged, err);
  host::lang::typeOf(rt, text);
  host::lang::loadCompiled(text, "fuzz", err);
  return 0;
}
