// qxResponse form writers: form tag, text box, text area, hidden field, check box, radio
// button and button, and the form token field.
#include <cmath>
#include <optional>
#include <string>

#include "host/core/text.h"
#include "host/core/value.h"
#include "http/response.h"

namespace {

constexpr long kDefaultSize = 20;
constexpr long kMaxSize = 999;  // sizes are written with at most three digits

// A size argument as a whole number; nullopt when it was not given (neither number nor text).
std::optional<long> sizeArgument(const host::Value& v) {
  if (v.isNumber()) return long(std::llround(v.number()));
  if (v.isText()) return long(std::llround(host::parseNumber(v.str())));
  return std::nullopt;
}

// Sizes above the three-digit range are written as the largest one it holds.
std::string sizeText(long n) { return std::to_string(n > kMaxSize ? kMaxSize : n); }

// A size whose empty or zero value falls back to the default (text box size, text area columns).
std::string sizeOrDefault(const host::Value& v) {
  auto n = sizeArgument(v);
  return sizeText(n && *n > 0 ? *n : kDefaultSize);
}

// An attribute written only for a positive value (maximum length, rows).
std::string optionalSize(std::string_view attribute, const host::Value& v) {
  auto n = sizeArgument(v);
  if (!n || *n <= 0) return {};
  return " " + std::string(attribute) + "=\"" + sizeText(*n) + "\"";
}

std::string customTagsPart(const std::string& tags) { return tags.empty() ? tags : " " + tags; }

}  // namespace

std::string qxResponse::FormHeader(const std::string& action, const host::Value& method,
                                   const std::string& target, const std::string& extraTags,
                                   bool noOutput) {
  std::string m = method.isText() && !method.str().empty() ? method.str() : std::string("POST");
  std::string text = "<FORM ACTION=\"" + action + "\" METHOD=\"" + m + "\" ";
  if (!target.empty()) text += " TARGET=\"" + target + "\" ";
  text += extraTags + ">";
  if (host::upper(m) != "GET") text += formTokenMarkup();
  return Write(text, noOutput);
}

std::string qxResponse::formTokenMarkup() const {
  std::string token = formToken();
  if (token.empty()) return {};
  return "<input type=\"hidden\" name=\"" + std::string(kFormTokenName) + "\" value=\"" + token +
         "\">";
}

std::string qxResponse::FormTokenField(bool noOutput) {
  std::string field = formTokenMarkup();
  return field.empty() ? std::string() : Write(field, noOutput);
}

std::string qxResponse::formtextbox(const std::string& name, const host::Value& value,
                                    const host::Value& size, const host::Value& maxLength,
                                    const std::string& customTags, bool noOutput) {
  std::string text = "<INPUT TYPE=\"INPUT\" NAME=\"" + name + "\" VALUE=\"" + insertedText(value) +
                     "\" SIZE=\"" + sizeOrDefault(size) + "\"";
  text += optionalSize("MAXLENGTH", maxLength);
  text += customTagsPart(customTags) + ">";
  return Write(text, noOutput);
}

std::string qxResponse::formtextarea(const std::string& name, const host::Value& value,
                                     const host::Value& rows, const host::Value& columns,
                                     const std::string& customTags, bool noOutput) {
  std::string text = "<TEXTAREA NAME=\"" + name + "\" COLS=\"" + sizeOrDefault(columns) + "\"";
  text += optionalSize("ROWS", rows);
  text += customTagsPart(customTags) + ">" + insertedText(value) + "</TEXTAREA>";
  return Write(text, noOutput);
}

std::string qxResponse::formhidden(const std::string& name, const host::Value& value,
                                   bool noOutput) {
  return Write(
      "<INPUT TYPE=\"HIDDEN\" NAME=\"" + name + "\" VALUE=\"" + insertedText(value) + "\">",
      noOutput);
}

std::string qxResponse::formcheckbox(const std::string& name, bool checked, const std::string& text,
                                     const std::string& customTags, bool noOutput) {
  return Write("<INPUT TYPE=\"CheckBox\"  VALUE=\"ON\" NAME=\"" + name + "\"" +
                   (checked ? " CHECKED" : "") + " " + customTags + ">" + text,
               noOutput);
}

std::string qxResponse::formradio(const std::string& name, const host::Value& value,
                                  const std::string& text, bool selected,
                                  const std::string& customTags, bool noOutput) {
  return Write("<INPUT TYPE=\"Radio\" Value=\"" + insertedText(value) + "\" NAME=\"" + name + "\"" +
                   (selected ? " CHECKED" : "") + " " + customTags + "> " + text,
               noOutput);
}

std::string qxResponse::formbutton(const std::string& name, const host::Value& caption,
                                   const host::Value& type, const host::Value& size,
                                   const std::string& customTags, bool noOutput) {
  std::string t = type.isText() && !type.str().empty() ? type.str() : std::string("SUBMIT");
  std::string text =
      "<INPUT TYPE=\"" + t + "\" NAME=\"" + name + "\" VALUE=\"" + insertedText(caption) + "\"";
  auto n = sizeArgument(size);
  if (!n) n = kDefaultSize;  // only a missing size falls back; 0 leaves SIZE out
  if (*n > 0) text += " SIZE=\"" + sizeText(*n) + "\"";
  text += customTagsPart(customTags) + ">";
  return Write(text, noOutput);
}
