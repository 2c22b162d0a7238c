// The envelopes qxSoap writes: request, response and fault, line by line.
#include "host/core/text.h"
#include "host/xml/xml_document.h"
#include "soap/qx_soap.h"

namespace soap {

using host::Value;

namespace {
// Builds request, response and fault envelopes as text with CR LF line ends. Requests and
// responses share envelopeHead, and their values are written by the client's serializer; faults
// write a smaller head of their own. cSoapNamespace is the prefix of the envelope's elements
// throughout, and lIncludeDataTypes decides whether values carry type attributes.
constexpr std::string_view kCrLf = "\r\n";
}

std::string qxSoap::envelopeHead() const {
  const std::string& p = cSoapNamespace;
  std::string out = "<?xml version=\"1.0\"?>\r\n";
  out += "<" + p + ":Envelope xmlns:" + p + "=\"" + std::string(kSoapEnvelopeUri) + "\"\r\n";
  out += " " + p + ":encodingStyle=\"" + std::string(kSoapEncodingUri) + "\" ";
  // The xsi and xsd prefixes are declared under the same flag that later adds xsi:type attributes;
  // using them undeclared would make the envelope invalid for a namespace-aware parser.
  if (lIncludeDataTypes)
    out += "\r\n xmlns:xsi=\"" + std::string(kSchemaInstanceUri) + "\" xmlns:xsd=\"" +
           std::string(kSchemaUri) + "\"";
  out += ">\r\n";
  return out;
}

std::string qxSoap::CreateSoapRequestXML(const std::string& method) {
  if (!method.empty()) cMethod = method;
  const std::string& p = cSoapNamespace;
  const std::string& m = cMethod;
  const std::string& q = cMethodNamespace;
  const std::string& u = cMethodNamespaceURI;
  std::string out = envelopeHead();
  out += cExtraEnvelopeXML + "<" + p + ":Body>" + std::string(kCrLf);
  // The closing tag must match the opening one, which has a prefix only when both the URI and the
  // prefix are set. With prefix m, URI urn:x and method Add, the tags are m:Add with
  // xmlns:m="urn:x", and /m:Add. With an empty prefix, Add gets a default xmlns; with an empty
  // URI, the prefix is ignored in both tags.
  const bool prefixed = !u.empty() && !q.empty();
  if (!u.empty()) {
    out += "<" + (q.empty() ? std::string() : q + ":") + m + " xmlns" +
           (q.empty() ? std::string() : ":" + q) + "=\"" + u + "\" " + cMethodExtraTags + ">";
  } else {
    out += "<" + m + ">";
  }
  out += kCrLf;
  host::xml::ValueSerializer& writer = serializer();
  for (int r = 1; r <= nParameterCount; ++r) {
    const Value& name = *aParameters->at(size_t(r), 1);
    const Value& value = *aParameters->at(size_t(r), 2);
    const Value& type = *aParameters->at(size_t(r), 3);
    std::string attributes;
    // Objects are marked as records whatever the type column says; other values take their xsd
    // type from column 3 of the row.
    if (lIncludeDataTypes && value.isObject()) {
      attributes = "xsi:type=\"record\"";
      writer.recurseObjects = lRecurseObjects;
    } else if (lIncludeDataTypes) {
      attributes = "xsi:type=\"xsd:" + (type.isText() ? type.str() : std::string()) + "\"";
    }
    out += writer.writeElement(name.isText() ? name.str() : std::string(), value, 1, attributes);
  }
  out += "</" + (prefixed ? q + ":" : std::string()) + m + ">" + std::string(kCrLf);
  out += "</" + p + ":Body>" + std::string(kCrLf);
  out += "</" + p + ":Envelope>" + std::string(kCrLf);
  cRequestXML = out;
  return out;
}

std::string qxSoap::CreateSoapResponseXML(const std::string& method, const Value& value,
                                          const std::string& resultName) {
  const std::string& p = cSoapNamespace;
  if (!resultName.empty()) cResultName = resultName;
  const std::string r = resultName.empty() ? std::string("return") : resultName;
  std::string out = envelopeHead();
  out += "<" + p + ":Body>" + std::string(kCrLf);
  out += "<" + method + "Response>" + std::string(kCrLf);
  host::xml::ValueSerializer& writer = serializer();
  if (lIncludeDataTypes && value.isObject()) {
    writer.recurseObjects = true;
    out += writer.writeElement(cResultName, value, 1, "xsi:type=\"record\"");
  } else {
    std::string attributes;
    // The type comes from the value itself, as a response has no parameter row to name one.
    if (lIncludeDataTypes)
      attributes =
          "xsi:type=\"xsd:" + host::xml::ValueSerializer::hostToXmlType(value.code()) + "\"";
    out += "\t" + writer.writeElement(r, value, 0, attributes);
  }
  out += "</" + method + "Response>" + std::string(kCrLf);
  out += "</" + p + ":Body>" + std::string(kCrLf);
  out += "</" + p + ":Envelope>" + std::string(kCrLf);
  return out;
}

// Builds a fault with the code in both faultcode and faultactor, and the message in both
// faultstring and detail; code 0 becomes 1098, and an empty message gets a fixed text. The message
// is escaped before carriage returns become references, because the other order would escape the
// reference's own ampersand. No schema prefixes are declared, since a fault has no typed values.
// The result is also kept in cResponseXML.
std::string qxSoap::SoapErrorResponse(const std::string& message, int code) {
  const std::string& p = cSoapNamespace;
  const std::string number = std::to_string(code == 0 ? 1098 : code);
  // A CR is written as a reference: a parser would turn a bare one into a line feed.
  const std::string text = host::replaceAll(
      host::xml::escapeText(message.empty() ? std::string("Unkown Error") : message), "\r",
      "&#13;");
  std::string out = "<?xml version=\"1.0\"?>\r\n";
  out += "<" + p + ":Envelope xmlns:" + p + "=\"" + std::string(kSoapEnvelopeUri) + "\"\r\n";
  out += " " + p + ":encodingStyle=\"" + std::string(kSoapEncodingUri) + "\">\r\n";
  out += "<" + p + ":Body>\r\n";
  out += "<" + p + ":Fault>\r\n";
  out += "   <faultcode>" + number + "</faultcode>\r\n";
  out += "   <faultstring>" + text + "</faultstring>\r\n";
  out += "   <faultactor>" + number + "</faultactor>\r\n";
  out += "   <detail>" + text + "</detail>\r\n";
  out += "</" + p + ":Fault>\r\n";
  out += "</" + p + ":Body>\r\n";
  out += "</" + p + ":Envelope>";
  cResponseXML = out;
  return out;
}

}  // namespace soap
