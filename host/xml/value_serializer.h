// host::xml::ValueSerializer: host values as XML elements, and element text back as values.
//
// Text forms: texts escaped; numbers with their decimals; currency with four decimals; logicals
// "true"/"false"; dates "2026-12-22" and date-times "2026-12-22T14:05:00" (empty ones as empty
// text); null as an empty element. An object is a record: one child element per property, in
// the order the object lists them, nested objects only with recurseObjects (else left out). An
// array holds one "item" element per element, row by row. Each element ends in CR LF and is
// indented by one TAB per level.
//
// The reader takes the type name as a message writes it ("xsd:int", "s:dateTime"); its prefix
// is ignored. Records and arrays are read from the element's markup; every other type from the
// element's text. What the writer writes, the reader reads back.
#pragma once

#include <string>
#include <string_view>

#include "host/core/object.h"
#include "host/core/ref.h"
#include "host/core/value.h"

namespace host::xml {

class ValueSerializer {
 public:
  bool recurseObjects = false;

  // The element named name holding v. attributes is written verbatim into the start tag (after
  // a space) when not empty. When it carries an xsi:type, the members of records and arrays are
  // typed too, so that the reader gets their values back with their types.
  std::string writeElement(std::string_view name, const Value& v, int level = 0,
                           std::string_view attributes = {}) const;

  // The value of element text (markup for records and arrays) of the XML type. A record fills
  // store when one is given (its properties set, missing ones added) and returns it; otherwise
  // a new empty object. Markup that does not parse gives the text back unchanged.
  Value readValue(std::string_view text, std::string_view xmlType,
                  const Ref<Object>& store = {}) const;

  // The XML Schema type name (without prefix) that a typed element of that host type carries:
  // hostTypeToXmlType, except the built-in Schema names "int" for I, "decimal" for Y and
  // "double" for B, which every peer knows.
  static std::string hostToXmlType(char code);
};

// The mapping of host type codes to XML type names: C M string, N F double, Y B number,
// L boolean, O object, I i4, D date, T dateTime; any other code is returned as it is.
std::string hostTypeToXmlType(std::string_view code);

// ISO 8601 text forms used on the wire; empty text for an empty date or date-time.
std::string isoDate(host::Date d);
std::string isoDateTime(host::DateTime t);
// Reads "2026-12-22" / "2026-12-22T14:05:00[.fff][Z|+hh:mm]" (a zone is ignored); a date-time
// without a time part is midnight. Blank text gives the empty value; malformed text nullopt.
std::optional<host::Date> parseIsoDate(std::string_view text);
std::optional<host::DateTime> parseIsoDateTime(std::string_view text);

}  // namespace host::xml
