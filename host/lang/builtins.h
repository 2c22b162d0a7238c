// The standard functions: registration tables and the argument checks they share.
#pragma once

#include <span>
#include <string>

#include "host/lang/interp.h"

namespace host::lang {

std::span<const Builtin> textBuiltins();
std::span<const Builtin> numberDateBuiltins();
std::span<const Builtin> valueBuiltins();   // types, arrays, objects, tables
std::span<const Builtin> systemBuiltins();  // files, system, web

// Argument checks: a wrong type is error 11 naming the function and the argument.
[[noreturn]] void argError(Interp& x, const char* fn, size_t i, const char* what);
const std::string& argText(Interp& x, std::span<Value> a, size_t i, const char* fn);
double argNumber(Interp& x, std::span<Value> a, size_t i, const char* fn);
long long argInt(Interp& x, std::span<Value> a, size_t i, const char* fn);
bool argLogical(Interp& x, std::span<Value> a, size_t i, const char* fn);
inline bool given(std::span<Value> a, size_t i) { return i < a.size(); }
// A text result, checked against the text limit before it is built.
void reserveText(Interp& x, double length);
// Evaluates expression text in the caller's scope (EVALUATE, TYPE).
Value evaluateInScope(Interp& x, std::string_view text);

}  // namespace host::lang
