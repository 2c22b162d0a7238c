// Scatter and gather between records and objects.
#include "host/data/record_object.h"

namespace host::data {

// Objects get their properties in field order, while the way back looks each field up by name and
// hands the values found to one Cursor::replace call.
Ref<Empty> scatterRecord(const Cursor& c) {
  auto o = make<Empty>();
  for (size_t i = 0; i < c.fields().size(); ++i)
    o->addProperty(c.fields()[i].name, c.field(int(i)));
  return o;
}

Ref<Empty> blankRecord(const Cursor& c) {
  auto o = make<Empty>();
  for (const auto& f : c.fields()) o->addProperty(f.name, blankValue(f));
  return o;
}

std::vector<std::pair<int, Value>> recordValues(const Cursor& c, const Object& record) {
  std::vector<std::pair<int, Value>> values;
  for (size_t i = 0; i < c.fields().size(); ++i) {
    Value v;
    // A field without a property is skipped, so the index stored is the field's, not the pair's
    // position.
    if (record.getProperty(c.fields()[i].name, v)) values.emplace_back(int(i), v);
  }
  return values;
}

bool gatherRecord(Cursor& c, const Object& record, Error& err) {
  return c.replace(recordValues(c, record), err);
}

}  // namespace host::data
