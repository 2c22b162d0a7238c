// The element writer's text forms and the value reader reading them back.
#include "host/xml/value_serializer.h"

#include <gtest/gtest.h>

#include "host/core/array.h"
#include "host/core/runtime.h"
#include "host/xml/xml_document.h"

namespace host::xml {
namespace {

// Each case is compared with the whole element, so the closing CR LF is checked along with the
// text. 1.5 made with two decimals must come out as "1.50", and an empty date gives the same empty
// element as null.
TEST(ValueSerializer, WritesScalarsAsElementsWithTheirTextForms) {
  ValueSerializer s;
  struct Case {
    Value value;
    std::string text;
  } cases[] = {
      {Value("a<b&c"), "a&lt;b&amp;c"},
      {Value(12), "12"},
      {Value(1.5, 2), "1.50"},
      {Value::integer(-7), "-7"},
      {Value::currency(12.5), "12.5000"},
      {Value(true), "true"},
      {Value(false), "false"},
      {Value(*Date::fromCivil(2026, 12, 22)), "2026-12-22"},
      {Value(*DateTime::fromParts(2026, 12, 22, 14, 5, 0)), "2026-12-22T14:05:00"},
      {Value(Date()), ""},
      {Value::null(), ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(s.writeElement("v", c.value, 0), "<v>" + c.text + "</v>\r\n") << c.text;
  }
  // Level 2 gives two TABs before the start tag, and the attribute text follows the name after one
  // space, unescaped.
  EXPECT_EQ(s.writeElement("v", Value("x"), 2, "xsi:type=\"xsd:string\""),
            "\t\t<v xsi:type=\"xsd:string\">x</v>\r\n");
}

// Sends each value through writer, parser and reader. innerText undoes the escaping in between:
// "text & more" is written with &amp; and reaches readValue as plain text again.
TEST(ValueSerializer, ReadsBackWhatItWrites) {
  ValueSerializer s;
  Value values[] = {Value("text & more"),
                    Value(3.25, 2),
                    Value::integer(42),
                    Value::currency(9.99),
                    Value(true),
                    Value(*Date::fromCivil(1999, 1, 31)),
                    Value(*DateTime::fromParts(2000, 2, 29, 23, 59, 58))};
  for (const Value& v : values) {
    std::string type = "xsd:" + ValueSerializer::hostToXmlType(v.code());
    // Currency is read under the name "currency" in place of the one hostToXmlType gives. The name
    // has no prefix, which the reader takes just as well.
    if (v.type() == Type::Currency) type = "currency";
    Document doc;
    ASSERT_TRUE(doc.load(s.writeElement("v", v, 0)));
    Value back = s.readValue(innerText(doc.root()), type);
    // The type code is compared besides the value, since an integer 42 that came back as a plain
    // number could still look equal.
    EXPECT_EQ(back.code(), v.code()) << type;
    EXPECT_EQ(compareExactly(back, v), Order::Equal) << type << " " << back.text();
  }
  EXPECT_EQ(s.readValue("7", "s:int").code(), 'I');
  // 99999999999 does not fit in 32 bits, so a long has to be read without being cut to an int.
  EXPECT_EQ(s.readValue("99999999999", "xsd:long").number(), 99999999999.0);
  EXPECT_EQ(s.readValue("1", "boolean").logical(), true);
  // The fraction .250 is dropped and the +02:00 zone does not shift the time: 03:04:05 stays
  // 03:04:05.
  EXPECT_EQ(s.readValue("2026-01-02T03:04:05.250+02:00", "xsd:dateTime").dateTime(),
            *DateTime::fromParts(2026, 1, 2, 3, 4, 5));
  // Malformed text for a date yields an empty date, while a type name the reader does not know
  // yields the text itself as a string.
  EXPECT_TRUE(s.readValue("not a date", "date").date().empty());
  EXPECT_EQ(s.readValue("anything", "xsd:unknownType").str(), "anything");
}

TEST(ValueSerializer, ObjectsAreRecordsAndArraysHoldItems) {
  Runtime rt;
  RuntimeScope scope(rt);
  ValueSerializer s;
  Ref<Object> inner(new Empty());
  inner->addProperty("city", Value("Oslo"));
  Ref<Object> record(new Empty());
  record->addProperty("name", Value("Ann"));
  record->addProperty("age", Value::integer(40));
  record->addProperty("home", Value(inner));
  const char* typed = "xsi:type=\"record\"";

  // recurseObjects is still false here, so "home" is missing from the expected text although the
  // record has it.
  std::string flat = s.writeElement("r", Value(record), 1, typed);
  EXPECT_EQ(flat,
            "\t<r xsi:type=\"record\">\r\n\t\t<name xsi:type=\"xsd:string\">Ann</name>\r\n"
            "\t\t<age xsi:type=\"xsd:int\">40</age>\r\n\t</r>\r\n");
  s.recurseObjects = true;
  std::string deep = s.writeElement("r", Value(record), 0, typed);

  // The whole element goes in, tags included, because a record is read from its markup. "age"
  // comes back as an integer only because the typed start tag made the writer type the members
  // too.
  Value back = s.readValue(deep, "record");
  ASSERT_TRUE(back.isObject());
  EXPECT_EQ(back.object()->get("name").str(), "Ann");
  EXPECT_EQ(back.object()->get("age").code(), 'I');
  EXPECT_EQ(back.object()->get("home").object()->get("city").str(), "Oslo");

  Ref<Object> store(new Empty());
  store->addProperty("kept", Value(1));
  // The result must be the very object passed as store: its own property "kept" survives and the
  // properties of the record are added beside it.
  Value filled = s.readValue(deep, "xsd:record", store);
  EXPECT_EQ(filled.object().get(), store.get());
  EXPECT_EQ(store->get("kept").number(), 1);
  EXPECT_EQ(store->get("name").str(), "Ann");

  // Array positions count from 1. The two elements differ in type, so reading them back shows that
  // each item carries its own type.
  auto array = make<Array>(2);
  *array->at(1) = Value("a");
  *array->at(2) = Value::integer(2);
  std::string items = s.writeElement("list", Value(array), 0, "xsi:type=\"array\"");
  Value list = s.readValue(items, "array");
  ASSERT_TRUE(list.isArray());
  EXPECT_EQ(list.array()->at(1)->str(), "a");
  EXPECT_EQ(list.array()->at(2)->code(), 'I');
  EXPECT_EQ(s.readValue("not <markup", "record").str(), "not <markup");
}

// Here "I" maps to "i4", while the typed members above carry "int" from hostToXmlType; the two
// mappings must not be merged. "Q" stands for the codes without a mapping, which pass through.
TEST(ValueSerializer, HostTypeNames) {
  std::pair<const char*, const char*> rows[] = {
      {"C", "string"}, {"M", "string"}, {"N", "double"},   {"F", "double"},
      {"Y", "number"}, {"B", "number"}, {"L", "boolean"},  {"O", "object"},
      {"I", "i4"},     {"D", "date"},   {"T", "dateTime"}, {"Q", "Q"}};
  for (auto [code, name] : rows) EXPECT_EQ(hostTypeToXmlType(code), name) << code;
}

}  // namespace
}  // namespace host::xml
