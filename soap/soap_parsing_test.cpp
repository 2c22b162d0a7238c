// Reading request and response envelopes.
#include <gtest/gtest.h>

#include "host/core/runtime.h"
#include "soap/qx_soap.h"

namespace soap {
namespace {

using host::Value;

// The prefix "soap" gives soap:Envelope with xmlns:soap, an empty one gives bare names in a
// default namespace. The body is set between line breaks and blanks, so an empty body still leaves
// white space inside the Body element, which must not count as a method.
std::string envelope(const std::string& prefix, const std::string& body,
                     const std::string& extra = {}) {
  std::string p = prefix.empty() ? "" : prefix + ":";
  std::string ns = prefix.empty() ? "xmlns" : "xmlns:" + prefix;
  return "<?xml version=\"1.0\"?>\n<" + p + "Envelope " + ns +
         "=\"http://schemas.xmlsoap.org/soap/envelope/\" "
         "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" " +
         extra + ">\n  <" + p + "Body>\n    " + body + "\n  </" + p + "Body>\n</" + p + "Envelope>";
}

// One request covers the ways a row is filled: a typed number, an element without a type, a double
// and a record.
TEST(SoapParsing, RequestsGiveTheMethodAndTypedRows) {
  auto s = host::make<qxSoap>();
  Value rows;
  const std::string xml =
      envelope("soap",
               "<m:Add xmlns:m=\"urn:calc\"><m:a xsi:type=\"xsd:int\">12</m:a><b>x &amp; y</b>"
               "<c xsi:type=\"xsd:double\">2.50</c><d xsi:type=\"record\"><k>v</k></d></m:Add>");
  // The count is asserted because the rows read below exist only when parsing succeeded.
  ASSERT_EQ(s->ParseSOAPParameters(xml, rows), 4);
  EXPECT_EQ(s->cMethod, "Add");
  EXPECT_EQ(s->cSoapNamespace, "soap");
  host::Array& a = *rows.array();
  // A row keeps the element's name with its prefix, whereas cMethod above has lost the "m:".
  EXPECT_EQ(a.at(1, 1)->str(), "m:a");
  EXPECT_EQ(a.at(1, 2)->code(), 'I');
  EXPECT_EQ(a.at(1, 2)->number(), 12);
  EXPECT_EQ(a.at(1, 3)->str(), "I");
  // With no type and no description URL the parameter counts as a string: the entity is decoded
  // and the type code is C.
  EXPECT_EQ(a.at(2, 2)->str(), "x & y");
  EXPECT_EQ(a.at(2, 3)->str(), "C");
  EXPECT_EQ(a.at(3, 2)->number(), 2.5);
  EXPECT_EQ(a.at(3, 3)->str(), "N");
  // The record's value includes its own start and end tags, not just the children.
  EXPECT_EQ(a.at(4, 2)->str(), "<d xsi:type=\"record\"><k>v</k></d>");
  EXPECT_EQ(a.at(4, 3)->str(), "O");
  EXPECT_EQ(s->nParameterCount, 4);
  EXPECT_EQ(s->aParameters->at(2, 2)->str(), "x & y");
  // The client's prefix is used for what the object writes afterwards.
  EXPECT_NE(s->SoapErrorResponse("x").find("<soap:Fault>"), std::string::npos);
  EXPECT_NE(s->CreateSoapResponseXML("Add", Value(1)).find("<soap:Body>"), std::string::npos);
}

TEST(SoapParsing, RequestFailures) {
  struct Case {
    std::string xml;
    std::string error;  // empty: the parser's reason, whatever it says
    // Text that does not parse leaves the prefix as it was, because loadDom fails before the root
    // is looked at. An envelope lacking a Body or a method has already handed over its prefix.
    std::string prefix_after;
  } cases[] = {
      {"this is not XML", "", "SOAP-ENV"},
      {envelope("soap", ""), "Invalid Soap Request for parsing parameters", "soap"},
      {"<?xml version=\"1.0\"?><soap:Envelope xmlns:soap=\"u\"/>",
       "Invalid Soap Request for parsing parameters", "soap"},
      {"<?xml version=\"1.0\"?><Other/>", "Invalid Soap Request for parsing parameters",
       "SOAP-ENV"},
  };
  for (const Case& c : cases) {
    auto s = host::make<qxSoap>();
    // The 7 is a marker: a failed parse must leave the caller's value untouched.
    Value rows(7);
    EXPECT_EQ(s->ParseSOAPParameters(c.xml, rows), 0) << c.xml;
    EXPECT_TRUE(s->lError);
    if (c.error.empty())
      EXPECT_FALSE(s->cErrorMsg.empty());
    else
      EXPECT_EQ(s->cErrorMsg, c.error);
    EXPECT_EQ(s->cSoapNamespace, c.prefix_after);
    EXPECT_EQ(rows.number(), 7);
  }
}

TEST(SoapParsing, AnUnprefixedEnvelopeKeepsThePrefixWrittenBefore) {
  auto s = host::make<qxSoap>();
  Value rows;
  // Zero is also the answer for a method without parameters, so the next check on lError is what
  // separates this from a failure.
  EXPECT_EQ(s->ParseSOAPParameters(envelope("", "<Ping/>"), rows), 0);
  EXPECT_FALSE(s->lError);
  EXPECT_EQ(s->cMethod, "Ping");
  EXPECT_EQ(s->cSoapNamespace, "SOAP-ENV");
  EXPECT_NE(s->SoapErrorResponse().find("<SOAP-ENV:Fault>"), std::string::npos);
}

// One object parses the same response three times under different modes, then new objects take the
// cases without a result, so that earlier values and errors cannot hide a mistake.
TEST(SoapParsing, Responses) {
  host::Runtime rt;
  host::RuntimeScope scope(rt);
  auto s = host::make<qxSoap>();
  std::string ok = envelope("SOAP-ENV",
                            "<ns1:AddResponse xmlns:ns1=\"urn:calc\"><return xsi:type=\"xsd:int\">5"
                            "</return><note>plain &lt;text&gt;</note><when xsi:type=\"xsd:date\">"
                            "2026-12-22</when></ns1:AddResponse>");
  // The value returned is that of the first child, here the integer 5; the other two are fetched
  // by name.
  Value first = s->ParseSoapResponse(ok);
  EXPECT_FALSE(s->lError) << s->cErrorMsg;
  EXPECT_EQ(first.code(), 'I');
  EXPECT_EQ(first.number(), 5);
  EXPECT_EQ(s->nReturnValueCount, 3);
  // The name is matched without regard to case, and the text comes back with its entities decoded.
  EXPECT_EQ(s->GetNamedParameter("NOTE", true).str(), "plain <text>");
  EXPECT_EQ(s->GetNamedParameter("when", true).date(), *host::Date::fromCivil(2026, 12, 22));
  // A name that is not found gives null and also sets an error, which is why SetError is called
  // before the next parse.
  EXPECT_TRUE(s->GetNamedParameter("nothing", true).isNull());
  EXPECT_EQ(s->cErrorMsg, "Parameter not found.");

  s->SetError();
  s->nReturnMode = 1;
  s->ParseSoapResponse(ok);
  // Mode 1 returns an element without a type as markup, with its entities still escaped.
  EXPECT_EQ(s->aReturnValues->at(2, 2)->str(), "<note>plain &lt;text&gt;</note>");
  EXPECT_EQ(s->aReturnValues->at(1, 2)->number(), 5);  // read from the element's text
  s->nReturnMode = 2;
  s->ParseSoapResponse(ok);
  // In mode 2 the same element arrives as an object.
  EXPECT_TRUE(s->aReturnValues->at(2, 2)->isObject());

  auto fresh = host::make<qxSoap>();
  // A response element with no children gives false, yet it is not an error.
  EXPECT_EQ(fresh->ParseSoapResponse(envelope("SOAP-ENV", "<AddResponse/>")).logical(), false);
  EXPECT_FALSE(fresh->lError);

  // The fault is written by one object and read by another, so writer and reader must agree on the
  // prefix and on faultstring.
  std::string fault = host::make<qxSoap>()->SoapErrorResponse("It broke", 12);
  EXPECT_EQ(fresh->ParseSoapResponse(fault).logical(), false);
  EXPECT_EQ(fresh->cErrorMsg, "It broke");

  auto empty = host::make<qxSoap>();
  empty->ParseSoapResponse(envelope("SOAP-ENV", ""));
  EXPECT_EQ(empty->cErrorMsg,
            "Error: Error in XML result. SOAP envelope doesn't include SOAP response.");
}

// A response goes from one object's writer to another's reader, so the record markup has to
// survive both directions.
TEST(SoapParsing, RecordResultsFillTheStore) {
  host::Runtime rt;
  host::RuntimeScope scope(rt);
  auto server = host::make<qxSoap>();
  host::Ref<host::Object> o(new host::Empty());
  o->addProperty("name", Value("Ann"));
  o->addProperty("age", Value::integer(40));
  std::string response = server->CreateSoapResponseXML("Get", Value(o));
  auto client = host::make<qxSoap>();
  host::Ref<host::Object> store(new host::Empty());
  Value got = client->ParseSoapResponse(response, Value(store));
  ASSERT_TRUE(got.isObject()) << client->cErrorMsg;
  // The result is the caller's own object with its properties filled in, not a new one.
  EXPECT_EQ(got.object().get(), store.get());
  EXPECT_EQ(store->get("name").str(), "Ann");
  // The integer keeps its type on the way: 40 is written with a type attribute and read back as I.
  EXPECT_EQ(store->get("age").code(), 'I');
}

TEST(SoapParsing, NestingBeyondTheLimitIsAParseError) {
  // A hundred nested elements exceed the depth that loadDom accepts. The parse stops there, before
  // any method is looked for, and the reason comes from the parser.
  std::string deep;
  for (int i = 0; i < 100; ++i) deep += "<a>";
  for (int i = 0; i < 100; ++i) deep += "</a>";
  auto s = host::make<qxSoap>();
  Value rows;
  EXPECT_EQ(s->ParseSOAPParameters(envelope("soap", "<M>" + deep + "</M>"), rows), 0);
  EXPECT_NE(s->cErrorMsg.find("deeper"), std::string::npos);
}

}  // namespace
}  // namespace soap
