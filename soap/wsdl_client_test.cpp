// Reading service descriptions and calls set up from them (without a peer; the calls against
// real peers are in tests/soap).
#include <gtest/gtest.h>

#include "host/core/runtime.h"
#include "host/sys/file_io.h"
#include "soap/qx_soap.h"
#include "soap/qx_soap_proxy.h"
#include "soap/sdl_interface.h"

namespace soap {
namespace {

using host::Value;

// SOAP_FIXTURES is a string macro that the build has to define as the directory of the test data.
const std::string kFixture = std::string(SOAP_FIXTURES) + "/customers.wsdl";

TEST(Wsdl, DocumentLiteralDescriptionsGiveTheSchemaSequence) {
  auto s = host::make<qxSoap>();
  // The second argument asks for the schema's complex types too; without it the checks on aTypes
  // below would have nothing to read.
  auto sdl = s->ParseServiceWSDL(kFixture, true);
  ASSERT_TRUE(sdl) << s->cErrorMsg;
  // The location is remembered because it is a path. Text that starts with an XML declaration is
  // read directly and leaves cSDLUrl alone.
  EXPECT_EQ(s->cSDLUrl, kFixture);
  EXPECT_EQ(sdl->cInterface, "Customers");
  EXPECT_EQ(sdl->cDescription, "Customer lookups.");
  EXPECT_EQ(sdl->cServerUrl, "http://127.0.0.1:1/customers.asmx");
  ASSERT_EQ(sdl->nCount, 2);  // Broken has no request message and is left out

  auto get = sdl->GetMethod("GetCustomer");
  ASSERT_TRUE(get);
  EXPECT_EQ(get->cDescription, "Finds one customer.");
  ASSERT_EQ(get->nCount, 2);  // from the CustomersSoap port type, not CustomersHttpGet
  EXPECT_EQ(get->aParameters->at(1, 1)->str(), "id");
  // Types are kept as the schema writes them, prefix included.
  EXPECT_EQ(get->aParameters->at(1, 2)->str(), "s:int");
  EXPECT_EQ(get->aParameters->at(2, 2)->str(), "s:string");
  EXPECT_EQ(get->cResultName, "GetCustomerResult");
  EXPECT_EQ(get->cResultType, "tns:Customer");
  EXPECT_EQ(get->cSoapAction, "urn:example:customers/GetCustomer");
  EXPECT_EQ(get->cMethodNameSpaceUri, "urn:example:customers");  // the targetNamespace
  // This binding names a namespace on its input's soap:body, which takes precedence over the
  // targetNamespace.
  EXPECT_EQ(sdl->GetMethod("CountCustomers")->cMethodNameSpaceUri, "urn:other");
  // GetMethod accepts the start of a name in any case. "get" finds GetCustomer, and the empty
  // string, which starts every name, finds the first method.
  EXPECT_EQ(sdl->GetMethod("get").get(), get.get());
  EXPECT_EQ(sdl->GetMethod("").get(), get.get());
  EXPECT_EQ(sdl->GetMethod("COUNT")->cName, "CountCustomers");
  EXPECT_FALSE(sdl->GetMethod("Delete"));

  // The count is that of the schema's complex types, not of those that could be read, so slot
  // numbers follow the order in the schema.
  ASSERT_EQ(sdl->nTypeCount, 2);
  auto customer = host::refCast<cSDLType>(sdl->aTypes->at(1)->object());
  ASSERT_TRUE(customer);
  EXPECT_EQ(customer->cName, "Customer");
  EXPECT_EQ(customer->nCount, 2);
  EXPECT_EQ(customer->aProperties->at(2, 2)->str(), "s:dateTime");
  EXPECT_TRUE(sdl->aTypes->at(2)->isLogical());  // a type without sequence leaves its slot empty

  // The method's declared result type turns the text "42" into an integer. With a method that is
  // not known the value comes back as it was.
  Value converted = sdl->ConvertSDLReturn("CountCustomers", Value("42"));
  EXPECT_EQ(converted.code(), 'I');
  EXPECT_EQ(converted.number(), 42);
  EXPECT_EQ(sdl->ConvertSDLReturn("Nope", Value("42")).str(), "42");
}

TEST(Wsdl, DescriptionFailures) {
  // The first two locations are descriptions in themselves, recognised by their XML declaration;
  // the third is a path. The second parses well but has no operations.
  struct Case {
    std::string location;
    std::string error;  // empty: any reason
  } cases[] = {
      {"<?xml version=\"1.0\"?><definitions><oops></definitions>", ""},
      {"<?xml version=\"1.0\"?><definitions><service name=\"X\"/></definitions>",
       "No Method list found in Service Description"},
      {"/no/such/description.wsdl", "The file cannot be read."},
  };
  for (const Case& c : cases) {
    auto s = host::make<qxSoap>();
    // Failure shows in two ways that must agree: a null reference and lError with a message.
    EXPECT_FALSE(s->ParseServiceWSDL(c.location)) << c.location;
    EXPECT_TRUE(s->lError);
    if (c.error.empty())
      EXPECT_FALSE(s->cErrorMsg.empty());
    else
      EXPECT_EQ(s->cErrorMsg, c.error);
  }
}

TEST(Wsdl, CallsSetUpFromTheDescription) {
  auto s = host::make<qxSoap>();
  Value result;
  // The method is looked up before anything is written, so a name that is not in the description
  // leaves no request behind.
  EXPECT_EQ(s->CallWSDLMethod("Delete", Value(kFixture), result).logical(), false);
  EXPECT_EQ(s->cErrorMsg, "Invalid Method");
  EXPECT_EQ(s->cRequestXML, "");  // nothing was posted

  // Port 1 on loopback refuses: the call is set up, built and fails at the post.
  s->AddParameter("prefix", Value("A"), "string");
  // The description read by the failed call is still in oSDL, and passing it as an object avoids
  // reading the file again.
  EXPECT_EQ(s->CallWSDLMethod("count", Value(host::Ref<host::Object>(s->oSDL)), result).logical(),
            false);
  EXPECT_TRUE(s->lError);
  EXPECT_EQ(s->cSoapAction, "urn:example:customers/CountCustomers");
  // The prefix is set because the method has a namespace URI; the two are written together in the
  // request.
  EXPECT_EQ(s->cMethodNamespace, "m");
  EXPECT_EQ(s->cServerUrl, "http://127.0.0.1:1/customers.asmx");
  // The lookup resolves "count" to CountCustomers for the action and namespace, but the element
  // carries the name the caller gave.
  EXPECT_NE(s->cRequestXML.find("<m:count xmlns:m=\"urn:other\" >"), std::string::npos)
      << s->cRequestXML;
}

TEST(Wsdl, DotNetCallsAreUntypedInTheDefaultNamespace) {
  auto s = host::make<qxSoap>();
  // The URL is checked after the envelope is built, so the call fails without any network while
  // cRequestXML can still be examined.
  s->cServerUrl = "not a url";
  s->AddParameter("prefix", Value("A"));
  EXPECT_EQ(s->CallDotNetMethod("CountCustomers").logical(), false);
  EXPECT_EQ(s->cErrorMsg, "Invalid URL passed.");
  EXPECT_EQ(s->cSoapAction, s->cDotNetNamespaceURI + "CountCustomers");
  EXPECT_EQ(s->cRequestXML.find("xsi:type"), std::string::npos);
  // The xsi declaration expected below comes from cMethodExtraTags on the method element; the
  // untyped head declares neither schema prefix.
  EXPECT_EQ(s->cRequestXML.find("xmlns:xsd"), std::string::npos);
  EXPECT_NE(s->cRequestXML.find("<CountCustomers xmlns=\"" + s->cDotNetNamespaceURI +
                                "\" xmlns:xsi=\"http://www.w3.org/1999/XMLSchema-instance\">\r\n"
                                "\t<prefix>A</prefix>\r\n</CountCustomers>"),
            std::string::npos)
      << s->cRequestXML;
  // After a failure CallMethod returns at once, until the error is cleared.
  s->cServerUrl = "http://127.0.0.1:1/x";
  // The URL is now valid, so the unchanged message below shows that the old error ended the call,
  // not a new attempt to post.
  s->cRequestXML.clear();
  EXPECT_EQ(s->CallMethod("Other").logical(), false);
  EXPECT_EQ(s->cErrorMsg, "Invalid URL passed.");
}

TEST(Wsdl, TheProxyLoadsWithItsOwnParserInBothModes) {
  // Both client modes have to give the same description and the same error.
  for (int mode : {0, 1}) {
    auto proxy = host::make<qxSOAPProxy>();
    proxy->Init();
    proxy->nClientMode = mode;
    // Blanks after the path must not keep the file from being found.
    EXPECT_TRUE(proxy->LoadWSDL(kFixture + "   ")) << proxy->cErrorMsg;
    ASSERT_TRUE(proxy->sdl());
    EXPECT_EQ(proxy->sdl()->nCount, 2);
    // Loading again on the same proxy shows that a failure is reported even after an earlier
    // success.
    EXPECT_FALSE(proxy->LoadWSDL("/no/such.wsdl"));
    EXPECT_EQ(proxy->cErrorMsg, "The file cannot be read.");
    EXPECT_TRUE(proxy->lError);
  }
}

}  // namespace
}  // namespace soap
