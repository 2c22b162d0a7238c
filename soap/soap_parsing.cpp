// Reading envelopes: a request into cMethod and parameter rows, a response into return values.
#include "host/core/text.h"
#include "host/xml/xml_document.h"
#include "soap/qx_soap.h"
#include "soap/sdl_interface.h"

namespace soap {

using host::Value;

namespace {

// The prefix of the document element, kept for what the object writes afterwards; returns the
// path of the Body element under that prefix (bare names when it has none).
std::string adoptPrefix(const pugi::xml_node& root, std::string& soap_namespace) {
  // For soap:Envelope this stores "soap" and returns "/soap:Envelope/soap:Body". A bare Envelope
  // gives "/Envelope/Body" and leaves the stored prefix alone. The root's local name is not
  // checked here: any other root fails later, when the path selects nothing.
  std::string prefix(host::xml::prefixOf(root.name()));
  if (!prefix.empty()) soap_namespace = prefix;
  const std::string p = prefix.empty() ? prefix : prefix + ":";
  return "/" + p + "Envelope/" + p + "Body";
}

std::string faultName(const pugi::xml_node& root) {
  // The fault has to carry the same prefix as the envelope, so the name is built from the root and
  // not from the stored prefix, which may come from an earlier document.
  std::string prefix(host::xml::prefixOf(root.name()));
  return prefix.empty() ? std::string("Fault") : prefix + ":Fault";
}

std::string startsWith(std::string_view text, std::string_view word) {
  // Returns the word itself on a match and an empty string otherwise, so callers test for
  // emptiness.
  return text.rfind(word, 0) == 0 ? std::string(word) : std::string();
}

}  // namespace

int qxSoap::ParseSOAPParameters(const std::string& requestXML, Value& parameters) {
  if (!loadDom(requestXML)) return 0;
  host::xml::Document& doc = oDOM->document();
  // adoptPrefix stores the prefix before the Body is looked up. A request without a Body therefore
  // still decides the prefix of the fault written in reply.
  pugi::xml_node body = host::xml::selectNode(doc.dom(), adoptPrefix(doc.root(), cSoapNamespace));
  pugi::xml_node method = body ? body.first_child() : pugi::xml_node();
  if (!method) {
    SetError("Invalid Soap Request for parsing parameters");
    return 0;
  }
  cMethod = std::string(host::xml::localName(method.name()));
  auto nodes = host::xml::elementChildren(method);
  // A method without parameters is valid: the result is 0 with no error set and cMethod filled in.
  // Callers must look at lError to tell it from a failure. The caller's value and aParameters are
  // left as they were.
  if (nodes.empty()) return 0;
  auto rows = host::make<host::Array>(nodes.size(), 3);
  // The description is fetched at most once per request, even when fetching fails and several
  // parameters have no type.
  bool sdl_tried = oSDL != nullptr;
  for (size_t i = 0; i < nodes.size(); ++i) {
    pugi::xml_node node = nodes[i];
    std::string type = "string";
    if (pugi::xml_attribute a = node.attribute("xsi:type")) {
      type = a.value();
    } else if (!cSDLUrl.empty()) {
      if (!sdl_tried) {
        sdl_tried = true;
        // The description types what the request leaves untyped; a missing one is no error.
        std::string error = cErrorMsg;
        // ParseServiceWSDL clears the error state on entry and may set it, so the state from
        // before is put back afterwards.
        bool failed = lError;
        oSDL = ParseServiceWSDL(cSDLUrl);
        lError = failed;
        cErrorMsg = error;
      }
      if (oSDL) {
        // Parameters are matched to the description by position, not by name: i counts from 0 and
        // the rows from 1, so node 0 takes its type from row 1. Surplus nodes stay "string".
        if (auto m = oSDL->GetMethod(cMethod); m && m->nCount > int(i)) {
          const Value* t = m->aParameters->at(i + 1, 2);
          if (t && t->isText()) type = t->str();
        }
      }
    }
    *rows->at(i + 1, 1) = Value(std::string(node.name()));
    *rows->at(i + 1, 3) = Value(XMLTypeToHostType(type));
    // A record keeps its whole element as markup, since its value lies in child elements that the
    // inner text would lose.
    if (type.rfind("record", 0) == 0)
      *rows->at(i + 1, 2) = Value(host::xml::outerXml(node));
    else
      *rows->at(i + 1, 2) = serializer().readValue(host::xml::innerText(node), type);
  }
  // The object keeps an array of its own, so replacing a row in the caller's array does not change
  // aParameters.
  aParameters = host::make<host::Array>(nodes.size(), 3);
  aParameters->elements() = rows->elements();
  nParameterCount = int(nodes.size());
  parameters = Value(rows);
  return int(nodes.size());
}

Value qxSoap::ParseSoapResponse(const std::string& responseXML, const Value& store) {
  // Without an argument the last response held in cResponseXML is read.
  const std::string text = responseXML.empty() ? cResponseXML : responseXML;
  if (!loadDom(text)) return Value(false);
  host::xml::Document& doc = oDOM->document();
  pugi::xml_node body = host::xml::selectNode(doc.dom(), adoptPrefix(doc.root(), cSoapNamespace));
  pugi::xml_node result = body ? body.first_child() : pugi::xml_node();
  if (!result) {
    SetError("Error: Error in XML result. SOAP envelope doesn't include SOAP response.");
    return Value(false);
  }
  // A fault is itself the first child of the Body, so it passes the test above and must be caught
  // before its children are taken for return values.
  if (pugi::xml_node fault = body.child(faultName(doc.root()).c_str())) {
    SetError(host::xml::innerText(fault.child("faultstring")));
    return Value(false);
  }
  auto nodes = host::xml::elementChildren(result);
  nReturnValueCount = int(nodes.size());
  // An empty response element gives false without an error; nReturnValueCount is 0 by then.
  if (nodes.empty()) return Value(false);
  aReturnValues = host::make<host::Array>(nodes.size(), 2);
  for (size_t x = 0; x < nodes.size(); ++x) {
    pugi::xml_node node = nodes[x];
    Value value;
    pugi::xml_attribute type = node.attribute("xsi:type");
    std::string t = type ? type.value() : std::string();
    // nReturnMode decides for elements without a type or with one starting with "string": 1 gives
    // the markup, 2 what nodeValue makes of the node, any other value the text.
    if (!type || !startsWith(t, "string").empty()) {
      if (nReturnMode == 1)
        value = Value(host::xml::outerXml(node));
      else if (nReturnMode == 2)
        value = oDOM->nodeValue(node);
      else
        value = Value(host::xml::innerText(node));
    } else {
      // A record needs its child elements, so readValue is handed the markup here as well.
      bool markup = t.rfind("record", 0) == 0 || nReturnMode == 1;
      std::string input = markup ? host::xml::outerXml(node) : host::xml::innerText(node);
      value = serializer().readValue(input, t, store.object());
    }
    *aReturnValues->at(x + 1, 1) = Value(std::string(node.name()));
    *aReturnValues->at(x + 1, 2) = value;
  }
  // The first value is the result of the call; the others are reached through aReturnValues.
  return *aReturnValues->at(1, 2);
}

}  // namespace soap
