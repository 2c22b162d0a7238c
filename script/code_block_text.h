// Text transformations of code block preprocessing that need no object state: splitting into
// raw lines, constant substitution, WITH expansion and the inversion of script pages.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace varnex::code_block_text {

// Splits at CR LF, a lone CR or a lone LF. Empty lines count; a line end at the very end of
// the text does not start one more line, and an empty text has no lines.
std::vector<std::string> splitLines(std::string_view text);

// Replaces each occurrence of name (compared without regard to case) that starts the statement
// or follows one of  [ blank ( * - + / ! ^ % $ # < > & . =  and that ends it or is followed by
// one of  ] blank ) * - + / ! ^ % $ # < > . =  with value. Overlapping positions are tried; the
// scan resumes after an inserted value, so a value is never substituted into again by the
// same constant.
std::string substituteConstant(std::string_view statement, std::string_view name,
                               std::string_view value);

// Inside a WITH block: every "." preceded by a blank (the statement counts as preceded by one)
// becomes prefix + ".", except where the text from it reads .T. .F. .AND. .OR. or .NOT.
// Leading blanks of the result are dropped. Quotes are not looked at.
std::string expandWith(std::string_view statement, std::string_view prefix);

// Turns a script page into code with text blocks: "<%= expr %>" becomes "<<expr>>", the code
// between "<%" and "%>" lands between ENDTEXT and TEXT lines, and the whole is wrapped in a
// text block.
std::string invertScript(std::string_view page);

}  // namespace varnex::code_block_text
