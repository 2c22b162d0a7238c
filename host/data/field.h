// Field definitions of tables and cursors, and how field values are checked, stored and read.
//
// Storage in SQLite: C padded text; M text; N F B Y real; I integer; L 0/1; D 'YYYY-MM-DD' and
// T 'YYYY-MM-DD HH:MM:SS' texts (readable by any SQLite tool, ordered correctly), the empty date
// as ''. Null is SQL NULL and only allowed in nullable fields.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/error.h"
#include "host/core/value.h"

struct sqlite3_stmt;

namespace host::data {

struct FieldDef {
  std::string name;  // upper case
  Type type = Type::Character;
  int width = 10;    // C: text width; N F: total width; others: their fixed width
  int decimals = 0;  // N F B
  bool nullable = false;
};

// Normalises a definition (name upper case, fixed widths of D T L I Y B M); false with err when
// the name is not a valid field name, the type is not a field type, or width/decimals are out of
// range (C 1..254, N/F 1..20 with decimals below the width).
bool normaliseField(FieldDef& f, Error& err);

// The column type declared in SQLite for the field ("CHAR(20)", "NUMERIC(10,2)", "DATE" ...).
std::string declaredType(const FieldDef& f);
// Reads a declared type back into type, width and decimals; false for an unknown declaration.
bool fieldFromDeclaredType(std::string_view decl, FieldDef& f);

// The empty value of a field (blanks to its width, zero, .F., empty date).
Value blankValue(const FieldDef& f);

// Converts a value for storing in the field: numbers rounded to its decimals, texts padded to
// its width. Fails (nothing converted) when the type does not match, a text is longer than the
// width, a number needs more digits than the width, or a null goes into a non-nullable field.
std::optional<Value> fitValue(const FieldDef& f, const Value& v, Error& err);

// Binds a value already passed through fitValue.
void bindStored(sqlite3_stmt* st, int index, const FieldDef& f, const Value& v);
// Reads a column as a value of the field.
Value readStored(sqlite3_stmt* st, int column, const FieldDef& f);

// Binds any host value as a query parameter (dates as the stored text form).
void bindParameter(sqlite3_stmt* st, int index, const Value& v);

// The stored text forms of dates and date-times ('' for the empty ones) and their readers
// (the empty value for text that is not such a form).
std::string dateText(Date d);
std::string dateTimeText(DateTime t);
Date parseDateText(std::string_view s);
DateTime parseDateTimeText(std::string_view s);

// "name" quoted for SQL.
std::string quoteName(std::string_view name);

using FieldList = std::vector<FieldDef>;
// Index of the field by name without regard to case, or -1.
int findField(const FieldList& fields, std::string_view name);

}  // namespace host::data
