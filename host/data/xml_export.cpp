// Cursor to XML with an inline schema.
#include "host/data/xml_export.h"

#include <cstdio>

#include "host/core/text.h"
#include "host/data/field.h"

namespace host::data {
namespace {

// Returns the rest of an element declaration whose start tag the caller has left open after the
// name and any attributes. Each result therefore has to close that tag itself, either with "/>" or
// through restricted().
std::string schemaType(const FieldDef& f) {
  // Starts with the ">" that ends the caller's open tag and finishes with the element's end tag,
  // because a restriction has to be nested inside the element.
  auto restricted = [](const std::string& base, const std::string& facets) {
    return ">\n<xsd:simpleType><xsd:restriction base=\"xsd:" + base + "\">" + facets +
           "</xsd:restriction></xsd:simpleType></xsd:element>";
  };
  switch (f.type) {
    case Type::Character:
      return restricted("string", "<xsd:maxLength value=\"" + std::to_string(f.width) + "\"/>");
    case Type::Memo:
      return " type=\"xsd:string\"/>";
    case Type::Numeric:
    case Type::Float:
      // A width of 8 with 2 decimals gives totalDigits 8 and fractionDigits 2.
      return restricted("decimal", "<xsd:totalDigits value=\"" + std::to_string(f.width) +
                                       "\"/><xsd:fractionDigits value=\"" +
                                       std::to_string(f.decimals) + "\"/>");
    // The scale is fixed at four here; f.decimals is not consulted.
    case Type::Currency:
      return restricted("decimal", "<xsd:fractionDigits value=\"4\"/>");
    case Type::Double:
      return " type=\"xsd:double\"/>";
    case Type::Integer:
      return " type=\"xsd:int\"/>";
    case Type::Logical:
      return " type=\"xsd:boolean\"/>";
    case Type::Date:
      return " type=\"xsd:date\"/>";
    case Type::DateTime:
      return " type=\"xsd:dateTime\"/>";
    default:
      return " type=\"xsd:string\"/>";
  }
}

}  // namespace

// Replaces whatever out held. When the scan fails the result is false and out keeps the schema and
// the rows written so far, without the closing data tag.
bool cursorToXml(Cursor& c, std::string& out, Error& err) {
  std::string row = lower(trim(c.alias()));
  out = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<data>\n";
  out += "<xsd:schema id=\"data\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">\n";
  out += "<xsd:element name=\"data\">\n<xsd:complexType>\n<xsd:choice maxOccurs=\"unbounded\">\n";
  out += "<xsd:element name=\"" + row +
         "\" minOccurs=\"0\" maxOccurs=\"unbounded\">\n<xsd:complexType>\n<xsd:sequence>\n";
  // The rows below walk the same list in the same order, as xsd:sequence requires.
  for (const auto& f : c.fields()) {
    out += "<xsd:element name=\"" + lower(f.name) + "\"";
    // Has to come before schemaType(), which closes the start tag. minOccurs 0 matches the rows,
    // where a null field has no element.
    if (f.nullable) out += " minOccurs=\"0\" nillable=\"true\"";
    out += schemaType(f) + "\n";
  }
  out +=
      "</xsd:sequence>\n</xsd:complexType>\n</xsd:element>\n</xsd:choice>\n</xsd:complexType>\n</"
      "xsd:element>\n</xsd:schema>\n";
  return c.scan(
             [&] {
               out += "<" + row + ">";
               for (size_t i = 0; i < c.fields().size(); ++i) {
                 const FieldDef& f = c.fields()[i];
                 const Value& v = c.field(int(i));
                 // Null is shown by absence, while an empty text still gets an empty pair of tags.
                 if (v.isNull()) continue;
                 std::string name = lower(f.name);
                 out += "<" + name + ">";
                 if (v.isText())
                   host::appendXmlEscaped(out, trimRight(v.str()));
                 else if (v.isLogical())
                   out += v.logical() ? "true" : "false";
                 else if (v.isDate())
                   out += dateText(v.date());
                 else if (v.isDateTime()) {
                   std::string t = dateTimeText(v.dateTime());
                   // xsd:dateTime wants a T between date and time, at index 10 after a
                   // ten-character date. An empty text has no such position and stays empty.
                   if (!t.empty()) t[10] = 'T';
                   out += t;
                 } else if (v.isNumber())
                   out += formatNumber(v.number(), v.decimals());
                 out += "</" + name + ">";
               }
               out += "</" + row + ">\n";
               // Reached for null-only rows too, which become an empty row element.
               return true;
             },
             err) &&
         (out += "</data>\n", true);
}

}  // namespace host::data
