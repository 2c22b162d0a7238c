// The template converter: text with <%= expr %>, <% code %> and <<expr>> to a program whose
// main code emits the merged text.
#pragma once

#include <memory>
#include <string_view>

#include "host/core/error.h"
#include "host/lang/ast.h"

namespace host::lang {

// Literal text becomes emitting lines (with <<expr>> merged), <%= expr %> an expression whose
// text form is emitted, <% code %> code lines. Null with err (10, with the line) on a syntax
// error or an unterminated marker.
std::shared_ptr<Program> parseTemplate(std::string_view text, Error& err);

}  // namespace host::lang
