// The compiler and the compiled form (.hcb) of host script sources (.hsc).
//
// A compiled file holds the checked, tokenized logical lines of its source with their line
// numbers and texts (for error reports), behind a magic and a format version. It runs without the
// source; a file of another format version is refused with an error that says so.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "host/core/error.h"
#include "host/lang/ast.h"

namespace host::lang {

constexpr uint32_t kCompiledFormatVersion = 1;

// Compiles source text; false with err (10, line, code text) when it does not parse.
bool compileSource(std::string_view source, const std::string& name, std::string& compiled,
                   Error& err);
// Reads a compiled form; null with err (1905 other version, 1906 not a compiled file).
std::shared_ptr<Program> loadCompiled(std::string_view bytes, const std::string& name, Error& err);

// Compiles a source file to the .hcb beside it. On a syntax error writes the .err listing beside
// it instead and returns false with err; a successful compile removes a stale listing.
bool compileFile(const std::string& sourcePath, Error& err);
// The text of an .err listing for a failed compile.
std::string errorListing(const std::string& sourcePath, const Error& err);

}  // namespace host::lang
