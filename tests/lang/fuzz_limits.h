// The limits the language's fuzz targets run under: every limit on and file writes off, so an
// input can neither run away nor touch the disk.
#pragma once

#include <chrono>

#include "host/core/runtime.h"
#include "host/lang/lang.h"

namespace lang_fuzz {

inline void applyFuzzLimits(host::Runtime& rt) {
  auto& limits = host::lang::languageSettings(rt);
  limits.maxCallDepth = 40;
  limits.maxTextLength = 1 << 20;
  limits.maxArrayElements = 1 << 16;
  limits.timeBudget = std::chrono::milliseconds(200);
  limits.fileWrites = false;
}

}  // namespace lang_fuzz
