// The XML property block.
#include "services/qx_xml_state.h"

#include "host/core/array.h"
#include "host/core/class_builder.h"
#include "host/core/class_table.h"
#include "host/core/text.h"
#include "host/xml/value_serializer.h"

namespace services {
namespace {

using host::Value;

// An XML name without colons: a letter or underscore, then letters, digits, "_", "-" and ".".
// Bytes from 0x80 up are let through (names in UTF-8).
bool isElementName(std::string_view name) {
  if (name.empty()) return false;
  // The parameter is unsigned because std::isalpha is undefined for negative values, and a plain
  // char from 0x80 up may be negative.
  auto letter = [](unsigned char c) { return std::isalpha(c) || c == '_' || c >= 0x80; };
  if (!letter(static_cast<unsigned char>(name[0]))) return false;
  // XML reserves names that begin with "xml" in any case, so "XmlData" is refused.
  if (host::istartsWith(name, "xml")) return false;
  for (unsigned char c : name)
    if (!letter(c) && !std::isdigit(c) && c != '-' && c != '.') return false;
  return true;
}

// Writes a value in the form GetProperty reads back: logicals as 1 or 0, dates in ISO form,
// numbers with their own count of decimals.
std::string valueText(const Value& v) {
  switch (v.type()) {
    case host::Type::Logical:
      return v.logical() ? "1" : "0";
    case host::Type::Date:
      return host::xml::isoDate(v.date());
    case host::Type::DateTime:
      return host::xml::isoDateTime(v.dateTime());
    case host::Type::Character:
    case host::Type::Memo:
      return v.str();
    default:
      return v.isNumber() ? host::formatNumber(v.number(), v.decimals()) : v.text();
  }
}

// Names the type stored when the caller gives none. Dates and date-times share "datetime";
// GetProperty tells them apart by the length of the text.
std::string defaultType(const Value& v) {
  if (v.isText()) return "string";
  if (v.isNumber()) return "float";
  if (v.isLogical()) return "boolean";
  if (v.isDate() || v.isDateTime()) return "datetime";
  return "string";
}

}  // namespace

// oDOM is set from the start, and Init replaces it only with an existing document, so the other
// methods use it without a test.
qxXMLState::qxXMLState() : oDOM(host::make<host::xml::XMLDocument>()) {}

// A document passed in is shared with the caller, not copied, so changes show on both sides. Any
// other value leaves the new empty document in place and is no error.
bool qxXMLState::Init(const Value& dom) {
  if (auto given = host::refCast<host::xml::XMLDocument>(dom.object())) {
    oDOM = given;
    lLoaded = oDOM->document().loaded();
  }
  return true;
}

bool qxXMLState::LoadXML(const std::string& text) {
  cErrorMsg.clear();
  // Blank text is a valid empty state: the document is emptied and SetProperty makes the root when
  // it is first needed.
  if (host::trim(text).empty()) {
    oDOM->document().clear();
    lLoaded = true;
    return true;
  }
  if (!oDOM->LoadXML(text)) {
    cErrorMsg = oDOM->parseError();
    lLoaded = false;
    return false;
  }
  lLoaded = true;
  return true;
}

std::string qxXMLState::GetXML() const { return oDOM->Xml(); }

bool qxXMLState::SaveXML(const std::string& fileName) { return oDOM->Save(fileName); }

// Looks only at the root's direct children and ignores case, although XML itself does not: "City"
// finds "city". The first match wins.
pugi::xml_node qxXMLState::findProperty(const std::string& name) const {
  for (pugi::xml_node c : host::xml::elementChildren(oDOM->document().root()))
    if (host::iequals(c.name(), name)) return c;
  return {};
}

bool qxXMLState::SetProperty(const std::string& name, const Value& value, const std::string& type,
                             const std::string& description) {
  cErrorMsg.clear();
  // Objects and arrays are passed over without an error: nothing is stored, and the name is not
  // checked.
  if (value.isObject() || value.isArray()) return true;
  // Checked before the document is touched, so a bad name changes nothing.
  if (!isElementName(name)) {
    cErrorMsg = "Invalid property name: " + name;
    return false;
  }
  std::string type_name = type.empty() ? defaultType(value) : type;
  if (!lLoaded) LoadXML();
  host::xml::Document& doc = oDOM->document();
  pugi::xml_node element = findProperty(name);
  // Null is not stored but removes the property. GetProperty then answers null for the missing
  // element, so null still reads back as null; removing an absent one succeeds too.
  if (value.isNull()) {
    if (element) element.parent().remove_child(element);
    return true;
  }
  if (!element) {
    if (!doc.root()) doc.load("<" + cRootNode + "></" + cRootNode + ">");
    if (!doc.root()) doc.dom().append_child(cRootNode.c_str());
    element = doc.root().append_child(name.c_str());
  }
  while (element.first_child()) element.remove_child(element.first_child());
  std::string text = valueText(value);
  // Empty text adds no text node; the element stays with its type, which keeps an empty string
  // apart from null.
  if (!text.empty()) element.append_child(pugi::node_pcdata).set_value(text.c_str());
  pugi::xml_attribute t = element.attribute("type");
  if (!t) t = element.append_attribute("type");
  t.set_value(type_name.c_str());
  // Without a description an existing one is kept, so updating a value does not lose it.
  if (!description.empty()) {
    pugi::xml_attribute d = element.attribute("description");
    if (!d) d = element.append_attribute("description");
    d.set_value(description.c_str());
  }
  return true;
}

Value qxXMLState::GetProperty(const std::string& name) {
  pugi::xml_node element = findProperty(name);
  if (!element) return Value::null();
  std::string text = host::xml::innerText(element);
  std::string type = host::lower(element.attribute("type").value());
  if (type == "string" || type.empty()) return Value(text);
  if (type == "boolean") return Value(text == "1" || host::iequals(host::trim(text), "true"));
  if (type == "datetime") {
    // An ISO date has at most 10 characters: "2024-05-01" is read as a date, "2024-05-01T08:30:00"
    // with 19 as a date-time. Text that cannot be parsed is returned as it stands.
    if (host::trim(text).size() <= 10) {
      if (auto d = host::xml::parseIsoDate(text)) return Value(*d);
    } else if (auto t = host::xml::parseIsoDateTime(text)) {
      return Value(*t);
    }
    return Value(text);
  }
  return host::xml::ValueSerializer().readValue(text, type);
}

// Fills one row for each property with name, value, type and description. When loading fails or
// there are no properties it returns 0 and leaves the caller's array as it was.
int qxXMLState::AGetProperties(Value& array) {
  if (!lLoaded && !LoadXML()) return 0;
  auto elements = host::xml::elementChildren(oDOM->document().root());
  if (elements.empty()) return 0;
  auto rows = host::make<host::Array>(elements.size(), 4);
  for (size_t i = 0; i < elements.size(); ++i) {
    pugi::xml_node e = elements[i];
    *rows->at(i + 1, 1) = Value(std::string(e.name()));
    *rows->at(i + 1, 2) = GetProperty(e.name());
    *rows->at(i + 1, 3) = Value(std::string(e.attribute("type").value()));
    *rows->at(i + 1, 4) = Value(std::string(e.attribute("description").value()));
  }
  array = Value(rows);
  return int(elements.size());
}

HOST_DEFINE_CLASS(qxXMLState, "qxXMLState")
void qxXMLState::describe(host::ClassBuilder<qxXMLState>& c) {
  c.property("cRootNode", &qxXMLState::cRootNode)
      .property("cErrorMsg", &qxXMLState::cErrorMsg)
      .method("Init", &qxXMLState::Init)
      .method("LoadXML", &qxXMLState::LoadXML)
      .method("GetXML", &qxXMLState::GetXML)
      .method("SaveXML", &qxXMLState::SaveXML)
      .method("SetProperty", &qxXMLState::SetProperty)
      .method("GetProperty", &qxXMLState::GetProperty)
      .method("AGetProperties", &qxXMLState::AGetProperties);
}

void registerXmlStateClasses() { host::ClassTable::global().add<qxXMLState>(); }

}  // namespace services
