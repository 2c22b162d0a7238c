// Serialises a cursor to XML: an inline XML Schema of its structure, then its rows.
#pragma once

#include <string>

#include "host/core/error.h"
#include "host/data/cursor.h"

namespace host::data {

// <data><xsd:schema>...</xsd:schema><alias><field>value</field>...</alias>...</data>. Element
// names are the alias and field names in lower case; texts are right-trimmed and escaped;
// numbers use their field's decimals; dates are ISO (2026-12-22, 2026-12-22T01:34:30), empty
// dates empty elements; nulls are left out (their elements are nillable in the schema). Rows are
// the visible records in the current order; the record pointer is left where it was.
bool cursorToXml(Cursor& c, std::string& out, Error& err);

}  // namespace host::data
