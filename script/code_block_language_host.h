// The code block host over the host language: what CusCodeBlock asks of the host, answered by
// the interpreter of the runtime the code block runs on.
#pragma once

#include <memory>

#include "host/core/runtime.h"
#include "script/code_block_host.h"

namespace varnex {

std::unique_ptr<CodeBlockHost> makeLanguageCodeBlockHost(host::Runtime& runtime);

// Makes every runtime answer code blocks through the host language (once at program start).
void installLanguageCodeBlockHost();

}  // namespace varnex
