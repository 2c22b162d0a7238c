// Parser of the host script language: logical lines to a Program (main code, routines,
// classes).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/core/error.h"
#include "host/lang/ast.h"
#include "host/lang/lexer.h"

namespace host::lang {

struct Builtin;
// The built-in function of that name (upper-cased), full or shortened to four letters.
const Builtin* findBuiltin(std::string_view upperName);

// Parses lines into a program named name. Null with err (number 10 and the line) on failure.
std::shared_ptr<Program> parseProgram(std::vector<Line> lines, std::string name, Error& err);

// Parses source text (splitSource, then parseProgram).
std::shared_ptr<Program> parseSource(std::string_view source, std::string name, Error& err);

// Parses one expression; null with err on failure.
ExprPtr parseExpression(std::string_view text, Error& err);

}  // namespace host::lang
