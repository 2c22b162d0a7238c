// Record objects: a cursor's current record as an object with one property per field, in field
// order (SCATTER NAME), and back (GATHER NAME).
#pragma once

#include "host/core/error.h"
#include "host/core/object.h"
#include "host/core/ref.h"
#include "host/data/cursor.h"

namespace host::data {

// The current record (blank values at EOF); property names are the field names.
Ref<Empty> scatterRecord(const Cursor& c);
// A record object with every field of the cursor, all blank.
Ref<Empty> blankRecord(const Cursor& c);
// Writes every field that the object has a property for into the current record, in one write;
// nothing is written when any value does not fit its field.
bool gatherRecord(Cursor& c, const Object& record, Error& err);
// The same values, for append().
std::vector<std::pair<int, Value>> recordValues(const Cursor& c, const Object& record);

}  // namespace host::data
