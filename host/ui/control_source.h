// Reading and writing what a control's ControlSource names: a field of an open table
// ("alias.field", or a field of the current table), a property reached from the form
// ("THISFORM.oData.cName", "THIS.Parent.nCount") or from a variable ("oRec.cName"), or a variable.
// The names are the developer's, never a post's; only the value comes from outside.
#pragma once

#include <string_view>

#include "host/core/error.h"
#include "host/core/value.h"

namespace host::ui {

class Control;

bool readControlSource(Control& control, std::string_view source, Value& out, Error& err);
bool writeControlSource(Control& control, std::string_view source, const Value& v, Error& err);

}  // namespace host::ui
