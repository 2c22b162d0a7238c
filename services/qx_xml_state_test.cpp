// The XML property block: set, replace, remove, list, read back, and what it refuses.
#include "services/qx_xml_state.h"

#include <gtest/gtest.h>

#include "host/core/array.h"
#include "host/core/runtime.h"
#include "host/lang/lang.h"
#include "host/sys/file_io.h"
#include "host/sys/test_dir.h"

namespace services {
namespace {

using host::Value;

// Drives qxXMLState through its public calls, comparing the XML text where order, attributes and
// escaping matter and typed values where reading back does. Each test makes its own store, and
// later expectations rest on what earlier calls in the same test left behind, so the steps cannot
// be reordered. The last test reaches the class by name from a script, which is the path that
// needs it registered.
TEST(qxXMLState, BuildsTheBlockInTheOrderPropertiesWereFirstSet) {
  auto s = host::make<qxXMLState>();
  // A new store has no root element yet; the first SetProperty below creates it.
  EXPECT_EQ(s->GetXML(), "");
  EXPECT_TRUE(s->SetProperty("customer", Value("Ann & Co")));
  EXPECT_EQ(s->GetXML(),
            "<properties><customer type=\"string\">Ann &amp; Co</customer></properties>");
  s->SetProperty("paid", Value(true));
  s->SetProperty("amount", Value(12.5, 2), "", "total due");
  s->SetProperty("customer", Value(7), "int");  // replaced in place, with its new type
  // The number carries two decimals, so 13.0 is stored as 13.00.
  s->SetProperty("amount", Value(13.0, 2));     // an empty description keeps the old one
  EXPECT_EQ(s->GetXML(),
            "<properties><customer type=\"int\">7</customer><paid type=\"boolean\">1</paid>"
            "<amount type=\"float\" description=\"total due\">13.00</amount></properties>");

  Value rows;
  // The rows are numbered from 1 in block order, so customer is row 1 and amount row 3, although
  // customer was replaced after amount was added.
  ASSERT_EQ(s->AGetProperties(rows), 3);
  host::Array& a = *rows.array();
  ASSERT_EQ(a.columns(), 4u);
  EXPECT_EQ(a.at(1, 1)->str(), "customer");
  // The attribute type int decides what comes back: the text 7 is read as an integer.
  EXPECT_EQ(a.at(1, 2)->code(), 'I');
  EXPECT_EQ(a.at(2, 2)->logical(), true);
  EXPECT_EQ(a.at(2, 3)->str(), "boolean");
  EXPECT_EQ(a.at(3, 2)->number(), 13.0);
  EXPECT_EQ(a.at(3, 4)->str(), "total due");
  EXPECT_EQ(a.at(1, 4)->str(), "");
}

TEST(qxXMLState, NullRemovesObjectsAreIgnoredAndValuesComeBackTyped) {
  auto s = host::make<qxXMLState>();
  s->SetProperty("a", Value("x"));
  const std::string before = s->GetXML();
  // Removing a property that was never set succeeds and leaves the block alone.
  EXPECT_TRUE(s->SetProperty("missing", Value::null()));
  // An object cannot be stored, yet the call returns true; only a refused name gives false.
  EXPECT_TRUE(s->SetProperty("obj", Value(host::Ref<host::Object>(new host::Empty()))));
  EXPECT_EQ(s->GetXML(), before);
  EXPECT_TRUE(s->SetProperty("A", Value::null()));  // names ignore case
  // Removing the last property keeps the empty root, unlike a new store, whose text is empty.
  EXPECT_EQ(s->GetXML(), "<properties/>");
  EXPECT_TRUE(s->GetProperty("a").isNull());

  const auto day = *host::Date::fromCivil(2026, 12, 22);
  const auto moment = *host::DateTime::fromParts(2026, 12, 22, 14, 5, 9);
  s->SetProperty("day", Value(day));
  s->SetProperty("moment", Value(moment));
  s->SetProperty("no", Value(false));
  // A second store loads the text, so the values below can only come from the XML and its type
  // attributes.
  auto reread = host::make<qxXMLState>();
  ASSERT_TRUE(reread->LoadXML(s->GetXML()));
  EXPECT_EQ(reread->GetProperty("DAY").date(), day);
  EXPECT_EQ(reread->GetProperty("moment").dateTime(), moment);
  EXPECT_EQ(reread->GetProperty("no").logical(), false);
  EXPECT_NE(s->GetXML().find("<moment type=\"datetime\">2026-12-22T14:05:09</moment>"),
            std::string::npos);
}

TEST(qxXMLState, RefusesBadNamesAndBadTextAndLosesNothing) {
  auto s = host::make<qxXMLState>();
  s->SetProperty("kept", Value("v"));
  const std::string before = s->GetXML();
  // The last two names are made of characters XML permits: names beginning with xml are reserved
  // by the standard, and a colon would mark a namespace prefix.
  for (const char* bad : {"", "two words", "1st", "a<b", "xmlThing", "a:b"}) {
    EXPECT_FALSE(s->SetProperty(bad, Value("x"))) << bad;
    EXPECT_NE(s->cErrorMsg.find("Invalid property name"), std::string::npos);
  }
  EXPECT_EQ(s->GetXML(), before);
  EXPECT_FALSE(s->LoadXML("<properties><a></properties>"));
  EXPECT_FALSE(s->cErrorMsg.empty());
  // The 5 is a marker that shows the array argument is not touched when there is nothing to list.
  Value untouched(5);
  EXPECT_EQ(s->AGetProperties(untouched), 0);
  EXPECT_EQ(untouched.number(), 5);
  // A failed load leaves a store that can start again.
  EXPECT_TRUE(s->SetProperty("fresh", Value("y")));
  // The property kept is gone because the failed load emptied the document; the root is made anew
  // for fresh.
  EXPECT_EQ(s->GetXML(), "<properties><fresh type=\"string\">y</fresh></properties>");
}

TEST(qxXMLState, SharesTheCallersDocumentAndSavesToAFile) {
  auto dom = host::make<host::xml::XMLDocument>();
  ASSERT_TRUE(dom->LoadXML("<properties><a type=\"string\">1</a></properties>"));
  auto s = host::make<qxXMLState>();
  // Init comes before SetProperty so that b is added to the caller's document, beside the a
  // already there.
  s->Init(Value(host::Ref<host::Object>(dom)));
  s->SetProperty("b", Value("2"));
  EXPECT_EQ(dom->Xml(),
            "<properties><a type=\"string\">1</a><b type=\"string\">2</b></properties>");
  host::sys::TestDir dir;
  const std::string file = dir / "state.xml";
  ASSERT_TRUE(s->SaveXML(file));
  // An unreadable file counts as empty text here and fails the comparison, since the document is
  // not empty.
  EXPECT_EQ(host::sys::readFile(file).value_or(""), dom->Xml());
}

TEST(qxXMLState, ScriptsFillAnArrayByReference) {
  host::Runtime rt;
  // Registration has to precede runCode, where CREATEOBJECT looks the class up by its name.
  registerXmlStateClasses();
  host::xml::registerXmlClasses();
  Value result;
  host::Error err;
  ASSERT_TRUE(host::lang::runCode(rt,
                                  "LOCAL o, n\n"
                                  "o = CREATEOBJECT(\"qxXMLState\")\n"
                                  "o.SetProperty(\"customer\", \"Ann\")\n"
                                  "o.SetProperty(\"paid\", .T.)\n"
                                  "o.SetProperty(\"due\", 3)\n"
                                  "DIMENSION la(1)\n"
                                  "n = o.AGetProperties(@la)\n"
                                  "RETURN TRANSFORM(n) + la[2,1] + la[3,3]",
                                  result, err))
      << err.message;
  // 3 is the count, paid the name in row 2, and float the type in row 3, chosen for the number 3
  // because no type was given.
  EXPECT_EQ(result.str(), "3paidfloat");
}

}  // namespace
}  // namespace services
