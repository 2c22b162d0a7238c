// The envelopes qxSoap writes, byte for byte, and the type mappings.
#include <gtest/gtest.h>

#include "host/core/runtime.h"
#include "soap/qx_soap.h"

namespace soap {
namespace {

using host::Value;

// Typed requests and responses both start with this text. The blank before the second line break
// and the 1999 schema URIs are part of what is compared, so a change in the writer's spacing or
// URIs breaks the whole-envelope comparisons.
const std::string kHeadTyped =
    "<?xml version=\"1.0\"?>\r\n"
    "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"\r\n"
    " SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\" \r\n"
    " xmlns:xsi=\"http://www.w3.org/1999/XMLSchema-instance\" "
    "xmlns:xsd=\"http://www.w3.org/1999/XMLSchema\">\r\n";
// Without types the xsi and xsd declarations are gone and the start tag ends in a blank before its
// bracket. A fault envelope ends that tag without the blank, so the Faults test needs a head of
// its own.
const std::string kHeadUntyped =
    "<?xml version=\"1.0\"?>\r\n"
    "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"\r\n"
    " SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\" >\r\n";

// Every case writes the method Add with the same two parameters, so the expected texts differ only
// through the five settings a case carries.
TEST(SoapEnvelopes, Requests) {
  struct Case {
    const char* what;
    bool typed;
    // q is assigned to cMethodNamespace and u to cMethodNamespaceURI. With "m" and "urn:calc" the
    // element becomes m:Add and declares xmlns:m; u alone gives Add a default xmlns; q alone is
    // dropped, since a prefix without a declaration would not be valid. extraTags land inside the
    // method's start tag, extraEnvelope directly before the Body.
    std::string q, u, extraTags, extraEnvelope;
    std::string expected;
  } cases[] = {
      {"typed, no namespace", true, "", "", "", "",
       kHeadTyped + "<SOAP-ENV:Body>\r\n<Add>\r\n\t<a xsi:type=\"xsd:i4\">1</a>\r\n"
                    "\t<b xsi:type=\"xsd:string\">x&amp;y</b>\r\n</Add>\r\n</SOAP-ENV:Body>\r\n"
                    "</SOAP-ENV:Envelope>\r\n"},
      {"untyped: no declarations, no type attributes", false, "", "", "", "",
       kHeadUntyped + "<SOAP-ENV:Body>\r\n<Add>\r\n\t<a>1</a>\r\n\t<b>x&amp;y</b>\r\n</Add>\r\n"
                      "</SOAP-ENV:Body>\r\n</SOAP-ENV:Envelope>\r\n"},
      {"prefixed method in its namespace, extra tags and header", true, "m", "urn:calc",
       "data=\"1\"", "<SOAP-ENV:Header><t>1</t></SOAP-ENV:Header>",
       kHeadTyped + "<SOAP-ENV:Header><t>1</t></SOAP-ENV:Header><SOAP-ENV:Body>\r\n"
                    "<m:Add xmlns:m=\"urn:calc\" data=\"1\">\r\n\t<a xsi:type=\"xsd:i4\">1</a>\r\n"
                    "\t<b xsi:type=\"xsd:string\">x&amp;y</b>\r\n</m:Add>\r\n</SOAP-ENV:Body>\r\n"
                    "</SOAP-ENV:Envelope>\r\n"},
      {"default namespace", true, "", "urn:calc", "", "",
       kHeadTyped + "<SOAP-ENV:Body>\r\n<Add xmlns=\"urn:calc\" >\r\n"
                    "\t<a xsi:type=\"xsd:i4\">1</a>\r\n\t<b xsi:type=\"xsd:string\">x&amp;y</b>\r\n"
                    "</Add>\r\n</SOAP-ENV:Body>\r\n</SOAP-ENV:Envelope>\r\n"},
      {"a prefix without a URI is not written", true, "m", "", "", "",
       kHeadTyped + "<SOAP-ENV:Body>\r\n<Add>\r\n\t<a xsi:type=\"xsd:i4\">1</a>\r\n"
                    "\t<b xsi:type=\"xsd:string\">x&amp;y</b>\r\n</Add>\r\n</SOAP-ENV:Body>\r\n"
                    "</SOAP-ENV:Envelope>\r\n"},
  };
  for (const Case& c : cases) {
    // A new object for each case keeps the parameters and settings of one case out of the next.
    auto s = host::make<qxSoap>();
    s->lIncludeDataTypes = c.typed;
    s->cMethodNamespace = c.q;
    s->cMethodNamespaceURI = c.u;
    s->cMethodExtraTags = c.extraTags;
    s->cExtraEnvelopeXML = c.extraEnvelope;
    // The type i4 is passed in and written as xsd:i4. The next parameter has no type argument, so
    // xsd:string has to come from its text value, and its ampersand must be written as an entity.
    s->AddParameter("a", Value(1), "i4");
    s->AddParameter("b", Value("x&y"));
    // The envelope is returned and also left in cRequestXML, with the name in cMethod.
    // CallSoapServer depends on both fields: it posts cRequestXML and builds the default
    // SOAPAction from cMethod.
    EXPECT_EQ(s->CreateSoapRequestXML("Add"), c.expected) << c.what;
    EXPECT_EQ(s->cRequestXML, c.expected);
    EXPECT_EQ(s->cMethod, "Add");
  }
}

TEST(SoapEnvelopes, ObjectParametersAreRecords) {
  host::Runtime rt;
  host::RuntimeScope scope(rt);
  auto s = host::make<qxSoap>();
  host::Ref<host::Object> o(new host::Empty());
  o->addProperty("name", Value("Ann"));
  s->AddParameter("who", Value(o));
  // Column 3 of a parameter row is the type. It reads "object" here while the element is written
  // as "record", the word the parsing side tests for when it keeps an element's markup.
  EXPECT_EQ(s->aParameters->at(1, 3)->str(), "object");
  // Looking for the method element is enough, as Requests already compares the envelope around it.
  // The property sits one tab deeper than its parameter.
  EXPECT_NE(s->CreateSoapRequestXML("Save").find(
                "<Save>\r\n\t<who xsi:type=\"record\">\r\n\t\t<name xsi:type=\"xsd:string\">Ann"
                "</name>\r\n\t</who>\r\n</Save>\r\n"),
            std::string::npos);
}

// The response element is the method name plus "Response". The type attribute follows from the
// value alone: text gives xsd:string and 3.5 gives xsd:double.
TEST(SoapEnvelopes, Responses) {
  struct Case {
    const char* what;
    bool typed;
    Value value;
    std::string resultName;
    std::string expected;
  } cases[] = {
      {"a string, typed", true, Value("Hello"), "",
       kHeadTyped + "<SOAP-ENV:Body>\r\n<TestResponse>\r\n\t<return xsi:type=\"xsd:string\">Hello"
                    "</return>\r\n</TestResponse>\r\n</SOAP-ENV:Body>\r\n</SOAP-ENV:Envelope>\r\n"},
      {"a number under its own result name", true, Value(3.5, 1), "sum",
       kHeadTyped + "<SOAP-ENV:Body>\r\n<TestResponse>\r\n\t<sum xsi:type=\"xsd:double\">3.5</sum>"
                    "\r\n</TestResponse>\r\n</SOAP-ENV:Body>\r\n</SOAP-ENV:Envelope>\r\n"},
      {"untyped", false, Value(true), "",
       kHeadUntyped + "<SOAP-ENV:Body>\r\n<TestResponse>\r\n\t<return>true</return>\r\n"
                      "</TestResponse>\r\n</SOAP-ENV:Body>\r\n</SOAP-ENV:Envelope>\r\n"},
  };
  for (const Case& c : cases) {
    auto s = host::make<qxSoap>();
    s->lIncludeDataTypes = c.typed;
    // With an empty resultName, and cResultName left as it was created, the element is called
    // "return".
    EXPECT_EQ(s->CreateSoapResponseXML("Test", c.value, c.resultName), c.expected) << c.what;
  }
}

// Two nested objects show that a record inside a record keeps its own type attribute and gains one
// tab per level.
TEST(SoapEnvelopes, ObjectResultsAreRecordsNamedByTheResultName) {
  host::Runtime rt;
  host::RuntimeScope scope(rt);
  auto s = host::make<qxSoap>();
  host::Ref<host::Object> inner(new host::Empty());
  inner->addProperty("city", Value("Oslo"));
  host::Ref<host::Object> o(new host::Empty());
  o->addProperty("home", Value(inner));
  // The name is set on the object instead of being passed to the call, the other way to replace
  // "return".
  s->cResultName = "member";
  std::string xml = s->CreateSoapResponseXML("Get", Value(o));
  EXPECT_NE(
      xml.find("<GetResponse>\r\n\t<member xsi:type=\"record\">\r\n\t\t<home xsi:type=\"record\">"
               "\r\n\t\t\t<city xsi:type=\"xsd:string\">Oslo</city>\r\n\t\t</home>\r\n"
               "\t</member>\r\n</GetResponse>"),
      std::string::npos)
      << xml;
  // The flag is read after writing, so a writer that switched recursion off for the call and left
  // it off would fail here.
  EXPECT_TRUE(s->serializer().recurseObjects);
}

TEST(SoapEnvelopes, Faults) {
  const std::string head =
      "<?xml version=\"1.0\"?>\r\n"
      "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"\r\n"
      " SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">\r\n"
      "<SOAP-ENV:Body>\r\n<SOAP-ENV:Fault>\r\n";
  // A fault ends without a line break after the envelope, unlike requests and responses.
  const std::string tail = "</SOAP-ENV:Fault>\r\n</SOAP-ENV:Body>\r\n</SOAP-ENV:Envelope>";
  struct Case {
    std::string message;
    int code;
    // Each text is expected twice: code_text in faultcode and faultactor, text in faultstring and
    // detail. Code 0 stands for none given and comes out as 1098, while 125 is written as it is. A
    // carriage return in the message must become a character reference, or an XML parser would
    // normalise it to a line feed.
    std::string code_text, text;
  } cases[] = {
      {"", 0, "1098", "Unkown Error"},
      {"Method Foo not found.", 0, "1098", "Method Foo not found."},
      {"Boom", 125, "125", "Boom"},
      {"Header\rBody with <b>markup</b> & more", 0, "1098",
       "Header&#13;Body with &lt;b&gt;markup&lt;/b&gt; &amp; more"},
  };
  for (const Case& c : cases) {
    auto s = host::make<qxSoap>();
    std::string fault = s->SoapErrorResponse(c.message, c.code);
    EXPECT_EQ(fault, head + "   <faultcode>" + c.code_text + "</faultcode>\r\n   <faultstring>" +
                         c.text + "</faultstring>\r\n   <faultactor>" + c.code_text +
                         "</faultactor>\r\n   <detail>" + c.text + "</detail>\r\n" + tail);
    // The fault is also kept as the object's response, where ParseSoapResponse looks when it is
    // given no text.
    EXPECT_EQ(s->cResponseXML, fault);
  }
}

TEST(SoapTypes, Mappings) {
  // Case does not matter and the xsd and dt prefixes are accepted, as are bare names. A name that
  // is not known, such as s:int, long or the empty string, gives the word "string" and not a
  // one-letter code.
  std::pair<const char*, const char*> to_host[] = {
      {"xsd:int", "I"},    {"dt:dateTime", "T"}, {"time", "T"},
      {"date", "D"},       {"xsd:double", "N"},  {"float.IEEE.754.32", "N"},
      {"record", "O"},     {"s:int", "string"},  {"long", "string"},
      {"xsd:string", "C"}, {"xsd:boolean", "L"}, {"object", "O"},
      {"XSD:I4", "I"},     {"", "string"}};
  for (auto [xml, code] : to_host) EXPECT_EQ(qxSoap::XMLTypeToHostType(xml), code) << xml;
  // A code without a mapping comes back unchanged, as Z shows.
  std::pair<const char*, const char*> to_xml[] = {{"B", "number"},   {"N", "double"},
                                                  {"C", "string"},   {"I", "i4"},
                                                  {"T", "dateTime"}, {"Z", "Z"}};
  for (auto [code, xml] : to_xml) EXPECT_EQ(qxSoap::HostTypeToXMLType(code), xml) << code;
}

}  // namespace
}  // namespace soap
