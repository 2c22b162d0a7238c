// Building a select list from the records of the current table.
#include "http/select_list.h"

#include "host/core/text.h"
#include "http/response.h"

namespace http {

// Renders a whole SELECT element from the records of a table, first to last, with optional extra
// options before and after them. The rules switch the details in which callers differ, such as
// trimming, matching by key and the spelling of the value attribute. The markup grows in a local
// string and reaches text only at the end, so a failing move or expression on the way cannot leave
// half a list there.
bool buildSelectList(host::CurrentTable& table, const SelectList& list,
                     const SelectListRules& rules, std::string& text, host::Error& error) {
  std::string display = list.displayExpression;
  if (display.empty() && table.fieldCount() > 0) display = table.fieldName(0);

  std::string out = "<SELECT NAME=\"" + list.formVarName + "\" SIZE=\"" + list.height + "\"" +
                    (list.multiSelect ? " MULTIPLE" : "");
  if (!list.extraSelectTags.empty()) out += " " + list.extraSelectTags;
  out += ">";
  if (list.firstItem != rules.noneMarker) {
    if (rules.firstItemAsMarkup && list.firstItem.starts_with("<"))
      out += list.firstItem + "\r\n";
    else
      out += "<OPTION>" + list.firstItem + "\r\n";
  }

  if (!table.goTop(error)) return false;
  while (!table.eof()) {
    host::Value shown, key;
    if (!table.evaluate(display, shown, error)) return false;
    std::string value = insertedText(shown);
    // This changes only the text written out; the comparison below ignores trailing blanks under
    // either rule.
    if (rules.trimText) value = std::string(host::trimRight(value));
    // Prefix tests without regard to case: the selected value begins with the option's text,
    // so an empty text is always selected.
    bool selected = host::istartsWith(list.selectedDisplayValue, host::trimRight(value));
    std::string keyPart;
    if (!list.keyExpression.empty()) {
      if (!table.evaluate(list.keyExpression, key, error)) return false;
      std::string keyText = insertedText(key);
      if (rules.trimText) keyText = std::string(host::trimRight(keyText));
      // The key can add a selection but not take one away. For a selected value of "12", the keys
      // "1" and "12" both match.
      if (rules.selectByKey) selected = selected || host::istartsWith(list.selectedValue, keyText);
      keyPart = rules.compactValue ? "Value=\"" + keyText + "\"" : " Value =\"" + keyText + "\" ";
    }
    // The two forms differ in who supplies the blank after SELECTED: the compact key has none of
    // its own, while the other brings a leading one.
    if (rules.compactValue)
      out += (selected ? "<OPTION SELECTED " : "<OPTION ") + keyPart + ">" + value + "\r\n";
    else
      out += (selected ? "<OPTION SELECTED" : "<OPTION ") + keyPart + ">" + value + "\r\n";
    if (!table.skip(error)) return false;
  }
  if (list.lastItem != rules.noneMarker) out += "<OPTION>" + list.lastItem + "\r\n";
  out += "</SELECT>";
  text = std::move(out);
  return true;
}

}  // namespace http
