// The value serializer: element writer and value reader.
#include "host/xml/value_serializer.h"

#include <charconv>
#include <cstdio>
#include <limits>

#include "host/core/array.h"
#include "host/core/text.h"
#include "host/xml/xml_document.h"

namespace host::xml {
namespace {

// Turns host values into XML elements and element text back into values. Writing starts at
// writeElement, which calls itself for the members of records and arrays and uses scalarText for
// the rest. Reading starts at readValue, which sorts the type name into a Family; for markup it
// goes through readRecord or readArray to readNode, which comes back to readValue for typed
// scalars. No state is kept between calls apart from the recurseObjects setting, which only the
// writer consults.
std::string indent(int level) { return std::string(size_t(level < 0 ? 0 : level), '\t'); }

// A plain text search: an xsi:type anywhere in the caller's attributes switches typing on for the
// members.
bool typedAttributes(std::string_view attributes) {
  return attributes.find("xsi:type") != std::string_view::npos;
}

// Only character and memo texts are escaped, since the other forms contain no markup characters.
// Types without a case give an empty element.
std::string scalarText(const Value& v) {
  switch (v.type()) {
    case Type::Character:
    case Type::Memo:
      return escape(v.str());
    case Type::Numeric:
    case Type::Float:
    case Type::Double:
    case Type::Integer:
      return formatNumber(v.number(), v.decimals());
    case Type::Currency:
      return formatNumber(v.number(), kCurrencyDecimals);
    case Type::Logical:
      return v.logical() ? "true" : "false";
    case Type::Date:
      return isoDate(v.date());
    case Type::DateTime:
      return isoDateTime(v.dateTime());
    default:
      return {};
  }
}

// Objects are typed "record", not the "object" that hostTypeToXmlType gives for O, because
// familyOf would read "object" as text. A null gets no type attribute.
std::string memberAttributes(const Value& v, bool typed) {
  if (!typed) return {};
  if (v.isObject()) return "xsi:type=\"record\"";
  if (v.isArray()) return "xsi:type=\"array\"";
  if (v.isNull()) return {};
  return "xsi:type=\"xsd:" + ValueSerializer::hostToXmlType(v.code()) + "\"";
}

// The type names the reader knows, by family.
enum class Family { Text, Integer, Number, Currency, Logical, Date, DateTime, Record, Array };

// Compares the lower-cased name without its prefix, so "xsd:dateTime" is matched as "datetime".
// Names not found in any list end as Text.
Family familyOf(std::string_view xml_type) {
  std::string t = lower(localName(xml_type));
  // rfind with position 0 tests only the start of the string, so longer names such as "arrayofint"
  // also count as arrays.
  if (t.rfind("record", 0) == 0) return Family::Record;
  if (t.rfind("array", 0) == 0) return Family::Array;
  if (t == "boolean" || t == "bool") return Family::Logical;
  if (t == "date" || t == "date.tz") return Family::Date;
  if (t == "datetime" || t == "datetime.tz" || t == "timeinstant") return Family::DateTime;
  if (t == "currency" || t == "money") return Family::Currency;
  for (std::string_view n : {"int",
                             "integer",
                             "i1",
                             "i2",
                             "i4",
                             "i8",
                             "ui1",
                             "ui2",
                             "ui4",
                             "ui8",
                             "short",
                             "long",
                             "byte",
                             "unsignedbyte",
                             "unsignedshort",
                             "unsignedint",
                             "unsignedlong",
                             "nonnegativeinteger",
                             "positiveinteger",
                             "negativeinteger",
                             "nonpositiveinteger"})
    if (t == n) return Family::Integer;
  for (std::string_view n : {"double", "float", "decimal", "number", "single", "r4", "r8",
                             "fixed.14.4", "float.ieee.754.32", "float.ieee.754.64"})
    if (t == n) return Family::Number;
  return Family::Text;
}

// Keeps the number of decimals found in the text, which scalarText passes to formatNumber when the
// value is written again.
Value readNumber(std::string_view text) {
  std::string_view t = trim(text);
  int decimals = 0;
  double d = parseNumber(t, &decimals);
  return Value(d, decimals);
}

Value readInteger(std::string_view text) {
  std::string_view t = trim(text);
  long long n = 0;
  // from_chars does not accept a leading plus sign, so "+5" is parsed from the 5.
  auto [end, ec] = std::from_chars(t.data() + (t.starts_with('+') ? 1 : 0), t.data() + t.size(), n);
  // Anything not consumed whole goes to readNumber: "12.0" stops at the point, and a blank text or
  // one too large for long long fails outright.
  if (ec != std::errc() || end != t.data() + t.size()) return readNumber(text);
  if (n >= std::numeric_limits<int32_t>::min() && n <= std::numeric_limits<int32_t>::max())
    return Value::integer(int32_t(n));
  // Beyond 32 bits the value becomes a number without decimals: 2147483647 is still an integer,
  // 2147483648 is not.
  return Value(double(n), 0);
}

// Reads exactly count digits starting at position at. On failure it clears ok and never sets it
// back, so a caller can make several calls and test the flag once. The length is checked first, so
// short text fails without being read past its end.
int digits(std::string_view s, size_t at, size_t count, bool& ok) {
  if (at + count > s.size()) return ok = false, 0;
  int n = 0;
  for (size_t i = at; i < at + count; ++i) {
    if (s[i] < '0' || s[i] > '9') return ok = false, 0;
    n = n * 10 + (s[i] - '0');
  }
  return n;
}

// Sets a member of a record's target: the class's property when it takes the value, else a
// dynamic property of that name.
void setMember(Object& target, const std::string& name, const Value& v) {
  if (name.empty()) return;
  Error err;
  if (target.setProperty(name, v, &err) == CallStatus::Ok) return;
  // A property that exists but did not take the value gets no dynamic one beside it, and the error
  // is not passed on.
  if (!target.hasProperty(name)) target.addProperty(name, v);
}

// Declared ahead because records and arrays read their children through readNode, which calls them
// in turn.
Value readNode(const ValueSerializer& s, pugi::xml_node node);

// Only the outermost record can fill store; nested ones are read with an empty Ref and become new
// Empty objects.
Value readRecord(const ValueSerializer& s, pugi::xml_node element, const Ref<Object>& store) {
  Ref<Object> target = store ? store : Ref<Object>(new Empty());
  for (pugi::xml_node child : elementChildren(element))
    setMember(*target, child.name(), readNode(s, child));
  return Value(target);
}

Value readArray(const ValueSerializer& s, pugi::xml_node element) {
  auto items = elementChildren(element);
  auto array = make<Array>();
  // An array element without children gives an Array that was never dimensioned.
  if (items.empty()) return Value(array);
  if (!array->dimension(items.size())) return Value::null();
  // Array positions start at 1, so items[0] goes to at(1). The array has a single dimension: the
  // six items written for a 2 by 3 array come back as six elements in a row.
  for (size_t i = 0; i < items.size(); ++i) *array->at(i + 1) = readNode(s, items[i]);
  return Value(array);
}

// A member element: by its own xsi:type when it has one, else a record when it has element
// children, else its text.
Value readNode(const ValueSerializer& s, pugi::xml_node node) {
  // A missing attribute reads as an empty string in pugixml, so absent and empty types take the
  // same path below.
  std::string_view type = node.attribute("xsi:type").value();
  if (!type.empty()) {
    switch (familyOf(type)) {
      case Family::Record:
        return readRecord(s, node, {});
      case Family::Array:
        return readArray(s, node);
      default:
        return s.readValue(innerText(node), type);
    }
  }
  if (firstElementChild(node)) return readRecord(s, node, {});
  return Value(innerText(node));
}

}  // namespace

// The code is upper-cased only for the comparison; an unknown one is returned in the case it came
// in.
std::string hostTypeToXmlType(std::string_view code) {
  std::string c = upper(code);
  if (c == "C" || c == "M") return "string";
  if (c == "N" || c == "F") return "double";
  if (c == "Y" || c == "B") return "number";
  if (c == "L") return "boolean";
  if (c == "O") return "object";
  if (c == "I") return "i4";
  if (c == "D") return "date";
  if (c == "T") return "dateTime";
  return std::string(code);
}

std::string ValueSerializer::hostToXmlType(char code) {
  switch (asciiUpper(code)) {
    case 'I':
      return "int";
    case 'Y':
      return "decimal";
    case 'B':
      return "double";
    default:
      return hostTypeToXmlType(std::string(1, code));
  }
}

std::string ValueSerializer::writeElement(std::string_view name, const Value& v, int level,
                                          std::string_view attributes) const {
  std::string start = indent(level) + "<" + std::string(name);
  if (!attributes.empty()) start += " " + std::string(attributes);
  start += ">";
  const std::string end = "</" + std::string(name) + ">\r\n";
  // Typing passes down through the attributes: a typed parent gives each nested record or array
  // its own xsi:type, which this test finds again one level deeper.
  const bool typed = typedAttributes(attributes);
  if (v.isObject()) {
    Ref<Object> o = v.object();
    std::string out = start + "\r\n";
    for (const std::string& member : o->propertyNames()) {
      Value m;
      // A property that cannot be read is left out, and the rest of the record is still written.
      if (!o->getProperty(member, m)) continue;
      if (m.isObject() && !recurseObjects) continue;
      out += writeElement(member, m, level + 1, memberAttributes(m, typed));
    }
    return out + indent(level) + end;
  }
  if (v.isArray()) {
    Ref<Array> a = v.array();
    std::string out = start + "\r\n";
    for (const Value& e : a->elements()) {
      if (e.isObject() && !recurseObjects) continue;
      out += writeElement("item", e, level + 1, memberAttributes(e, typed));
    }
    return out + indent(level) + end;
  }
  // No line break or indentation goes between the tags of a scalar, since the reader would take it
  // as part of a text value.
  return start + scalarText(v) + end;
}

Value ValueSerializer::readValue(std::string_view text, std::string_view xml_type,
                                 const Ref<Object>& store) const {
  const Family family = familyOf(xml_type);
  // A scalar handed over as its element's markup is read from the element's text.
  // (Texts are taken as they are: markup may be their content.)
  if (family != Family::Text && family != Family::Record && family != Family::Array &&
      trim(text).starts_with('<')) {
    Document doc;
    // An element holding 42 read as "int" comes back here as "42" with the same type. If the
    // markup does not load, the raw text goes on to the switch.
    if (doc.load(text)) return readValue(innerText(doc.root()), xml_type, store);
  }
  switch (family) {
    case Family::Text:
      return Value(text);
    case Family::Integer:
      return readInteger(text);
    case Family::Number:
      return readNumber(text);
    case Family::Currency: {
      double amount = parseNumber(trim(text));
      // An amount outside the currency range is kept as a plain number.
      return Value::currencyFits(amount) ? Value::currency(amount) : readNumber(text);
    }
    case Family::Logical: {
      std::string t = lower(trim(text));
      // Case and surrounding blanks do not matter; anything other than "true" or "1", blank text
      // included, is false.
      return Value(t == "true" || t == "1");
    }
    case Family::Date: {
      auto d = parseIsoDate(text);
      // Malformed text ends as an empty date, the same as blank text; the date-time case below
      // does likewise.
      return d ? Value(*d) : Value(host::Date());
    }
    case Family::DateTime: {
      auto t = parseIsoDateTime(text);
      return t ? Value(*t) : Value(host::DateTime());
    }
    case Family::Record:
    case Family::Array: {
      Document doc;
      if (!doc.load(text)) return Value(text);
      // store plays no part for arrays; a new Array is returned even when one is given.
      if (family == Family::Array) return readArray(*this, doc.root());
      return readRecord(*this, doc.root(), store);
    }
  }
  return Value(text);
}

std::string isoDate(host::Date d) {
  if (d.empty()) return {};
  CivilDate c = d.civil();
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", c.year, c.month, c.day);
  return buf;
}

std::string isoDateTime(host::DateTime t) {
  if (t.empty()) return {};
  char buf[16];
  std::snprintf(buf, sizeof buf, "T%02d:%02d:%02d", t.hour(), t.minute(), t.second());
  // The buffer holds only the time part; the date comes from isoDate in front of it, giving
  // "2026-12-22" followed by "T14:05:00".
  return isoDate(t.date()) + buf;
}

std::optional<host::Date> parseIsoDate(std::string_view text) {
  std::string_view t = trim(text);
  // Blank is a valid empty date, which callers can tell apart from the nullopt for malformed text.
  if (t.empty()) return host::Date();
  bool ok = true;
  int y = digits(t, 0, 4, ok), m = digits(t, 5, 2, ok), d = digits(t, 8, 2, ok);
  // ok must be tested first: it proves that at least ten characters are there, so t[4] and t[7]
  // exist. Text after the tenth is ignored, so a full date-time also reads as its date.
  if (!ok || t[4] != '-' || t[7] != '-') return std::nullopt;
  return host::Date::fromCivil(y, m, d);
}

std::optional<host::DateTime> parseIsoDateTime(std::string_view text) {
  std::string_view t = trim(text);
  if (t.empty()) return host::DateTime();
  auto date = parseIsoDate(t.substr(0, 10));
  // The ten characters passed on are not blank, so an empty date here can only be what fromCivil
  // returned.
  if (!date || date->empty()) return std::nullopt;
  if (t.size() == 10) return host::DateTime::fromDate(*date);
  // The date needed ten characters and a length of exactly ten has returned, so t[10] exists. The
  // digits calls below can only clear this flag, so a wrong separator stays an error.
  bool ok = t[10] == 'T' || t[10] == ' ';
  int h = digits(t, 11, 2, ok), mi = digits(t, 14, 2, ok);
  // Seconds are optional: "2026-12-22T14:05" has 16 characters and gets 0. From 19 characters on
  // they are read, and whatever follows, such as a fraction or a zone, is ignored.
  int s = t.size() >= 19 ? digits(t, 17, 2, ok) : 0;
  // With ok still true there are at least 16 characters, so t[13] can be read; t[16] is looked at
  // only when seconds are present.
  if (!ok || t[13] != ':' || (t.size() >= 19 && t[16] != ':')) return std::nullopt;
  return host::DateTime::fromParts(date->civil().year, date->civil().month, date->civil().day, h,
                                   mi, s);
}

}  // namespace host::xml
