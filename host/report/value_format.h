// Number and date formats of report fields: the text a value is printed as.
//
// A format with "%" before a letter is a date format (strftime-like: %Y %y %m %d %e %B %b %A %a
// %H %I %M %S %p, and %% for a percent sign); any other non-empty format is a number format
// ("#,##0.00", "0.0%" which multiplies by 100, "$ #,##0").
// A format that does not suit the value's type is ignored and the default text form is used.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include "host/core/value.h"

namespace host::report {

// Why a format is not valid, or nullopt when it is.
std::optional<std::string> checkFormat(std::string_view format);

// The printed text of a value: formatted when the format fits, else the value's text form.
std::string formatValue(const host::Value& value, std::string_view format);

}  // namespace host::report
