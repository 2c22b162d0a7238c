// qxSoap: SOAP 1.1 messages over HTTP, on both sides of the wire.
//
// As a client it collects parameters (AddParameter), writes the request envelope, posts it
// (SOAPAction header, text/xml body) and reads the response envelope into aReturnValues. As a
// server it reads a request envelope into cMethod and a parameter list, and writes response and
// fault envelopes. Envelopes are written as text, line by line, exactly as peers of the
// framework have always received them; reading goes through host/xml under its limits, with
// elements matched by their qualified names (the prefix of the envelope a peer sent is kept
// and used for everything the object writes afterwards).
//
// Failure follows the service-object convention: every failing operation sets lError and
// cErrorMsg (SetError) and returns false, 0, "" or .NULL.; the object stays usable. CallMethod
// does not clear lError, so after one failure it returns false until the caller clears it.
//
// The description (WSDL) side of the class — ParseServiceWSDL, CallWSDLMethod,
// CallDotNetMethod — is in wsdl_client.cpp.
#pragma once

#include <string>
#include <string_view>

#include "host/core/array.h"
#include "host/core/object.h"
#include "host/core/ref.h"
#include "host/core/value.h"
#include "host/xml/value_serializer.h"
#include "host/xml/xml_document.h"
#include "host/xml/xml_objects.h"

namespace soap {

class cSDLInterface;

// The namespace URIs the envelopes declare.
inline constexpr std::string_view kSoapEnvelopeUri = "http://schemas.xmlsoap.org/soap/envelope/";
inline constexpr std::string_view kSoapEncodingUri = "http://schemas.xmlsoap.org/soap/encoding/";
inline constexpr std::string_view kSchemaInstanceUri = "http://www.w3.org/1999/XMLSchema-instance";
inline constexpr std::string_view kSchemaUri = "http://www.w3.org/1999/XMLSchema";

// Limits on the envelopes and descriptions this class reads.
inline constexpr host::xml::Limits kEnvelopeLimits{.maxBytes = 16 * 1024 * 1024, .maxDepth = 64};
// The largest response body CallSoapServer accepts.
inline constexpr size_t kMaxResponseBytes = 16 * 1024 * 1024;

class qxSoap : public host::Custom {
  HOST_CLASS(qxSoap, host::Custom)
 public:
  std::string cMethod;
  host::Value vResult = host::Value("");
  std::string cResultName = "return";
  std::string cExtraEnvelopeXML;
  std::string cServerUrl;
  std::string cUserName, cPassword;
  host::Ref<host::Array> aParameters;  // rows: name, value, type
  int nParameterCount = 0;
  host::Ref<host::Array> aReturnValues;  // rows: element name, value
  int nReturnValueCount = 0;
  host::Ref<host::Array> aHeaders;
  int nHeaderCount = 0;
  std::string cRequestXML;
  std::string cResponseXML;
  bool lRecurseObjects = false;
  bool lIncludeDataTypes = true;
  int nReturnMode = 0;  // 0 element text, 1 element markup, 2 the element's XMLNode
  int nHTTPConnectType = 0;
  int nHTTPConnectTimeout = 15;
  host::Value oHTTP = host::Value::null();
  std::string cSoapNamespace = "SOAP-ENV";
  std::string cMethodNamespace;
  std::string cMethodNamespaceURI;
  std::string cMethodExtraTags;
  std::string cSoapAction;
  host::Ref<host::Object> oXML;  // the serializer's host face (qxXMLSerializer)
  host::Ref<host::xml::XMLDocument> oDOM;
  std::string cErrorMsg;
  bool lError = false;
  host::Ref<cSDLInterface> oSDL;
  std::string cSDLUrl;
  // The service namespace URI CallDotNetMethod uses: the default of the common service tooling.
  std::string cDotNetNamespaceURI = "http://tempuri.org/";

  qxSoap();
  bool Init();

  // Client.
  // Adds a row; an empty type is HostTypeToXMLType of the value's type code.
  void AddParameter(const std::string& name, const host::Value& value,
                    const std::string& type = {});
  host::Value CallMethod(const std::string& method = {}, const std::string& url = {},
                         const host::Value& store = {});
  std::string CreateSoapRequestXML(const std::string& method = {});
  std::string CallSoapServer(const std::string& requestXML = {});
  host::Value ParseSoapResponse(const std::string& responseXML = {}, const host::Value& store = {});
  host::Value GetNamedParameter(const std::string& name, bool fromReturnValues = false);

  // Server.
  // Fills parameters (by reference) with rows of name, value, host type code; returns their
  // number, 0 on failure.
  int ParseSOAPParameters(const std::string& requestXML, host::Value& parameters);
  std::string CreateSoapResponseXML(const std::string& method, const host::Value& value,
                                    const std::string& resultName = {});
  void AddReturnValue(const std::string& name, const host::Value& value);
  // A code of 0 is 1098; an empty message is "Unkown Error". The message is escaped as element
  // text, so that any text makes a well-formed fault.
  std::string SoapErrorResponse(const std::string& message = {}, int code = 0);

  static std::string HostTypeToXMLType(const std::string& code);
  static std::string XMLTypeToHostType(const std::string& xmlType);

  // Description (wsdl_client.cpp).
  host::Ref<cSDLInterface> ParseServiceWSDL(const std::string& location, bool parseTypes = false);
  host::Value CallWSDLMethod(const std::string& method, const host::Value& description,
                             host::Value& result);
  host::Value CallDotNetMethod(const std::string& method = {});

  // SetError() clears the error state; SetError(message) sets it.
  void SetError(const std::string& message);
  void SetError();

  host::xml::ValueSerializer& serializer();

 private:
  // Loads text into oDOM under the envelope limits; false with the reason as the error.
  bool loadDom(const std::string& text);
  std::string envelopeHead() const;  // lines 1 to 3 of request and response envelopes
};

// The serializer's host face: the element writer, the value reader and the type name.
class qxXMLSerializer : public host::Custom {
  HOST_CLASS(qxXMLSerializer, host::Custom)
 public:
  host::xml::ValueSerializer serializer;
  std::string WriteElement(const std::string& name, const host::Value& value, int level = 0,
                           const std::string& attributes = {});
  host::Value ReadValue(const std::string& text, const std::string& xmlType,
                        const host::Value& store = {});
  std::string HostToXMLType(const std::string& code);
};

}  // namespace soap
