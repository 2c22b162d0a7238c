// The select list of a table's records, shared by the response's DBFPopup and qxDBFPopup,
// whose rules differ in the details the rules below name.
#pragma once

#include <string>
#include <string_view>

#include "host/core/error.h"
#include "http/response_table.h"

namespace http {

struct SelectListRules {
  std::string_view noneMarker;     // a first or last item, or a selection, equal to it means none
  bool trimText = false;           // option texts and keys lose their trailing blanks
  bool selectByKey = false;        // a key beginning the selected value selects too
  bool firstItemAsMarkup = false;  // a first item beginning with "<" is written as it is
  bool compactValue = false;       // Value="k" after "OPTION " (else " Value ="k" ")
};

struct SelectList {
  std::string formVarName;
  std::string height = "1";
  bool multiSelect = false;
  std::string displayExpression;    // empty: the table's first field
  std::string keyExpression;        // empty: options without a value
  std::string firstItem, lastItem;  // the rules' marker for none
  std::string selectedValue, selectedDisplayValue;
  std::string extraSelectTags;
};

// The whole markup, from the table's first record to its last (the pointer is left at the end).
// False with error set when the table cannot be read or an expression fails; text is then
// unchanged.
bool buildSelectList(host::CurrentTable& table, const SelectList& list,
                     const SelectListRules& rules, std::string& text, host::Error& error);

}  // namespace http
