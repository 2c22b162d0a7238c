// The description side of qxSoap: reading a WSDL 1.1 description into a cSDLInterface, and
// calls set up from it.
//
// Descriptions are read as the service tooling of the framework's peers writes them: WSDL
// elements without prefix, SOAP binding elements with "soap", XML Schema elements with "s".
// Elements are found by those qualified names; namespace URIs play no part.
#include "host/core/text.h"
#include "host/net/http_client.h"
#include "host/sys/file_io.h"
#include "host/xml/xml_document.h"
#include "soap/qx_soap.h"
#include "soap/sdl_interface.h"

namespace soap {

using host::Value;
using host::xml::selectNode;
using host::xml::selectNodes;
using Node = pugi::xml_node;

namespace {

struct PortOperation {
  std::string name, input, output;
  Node node;
};

std::string attr(Node n, const char* name) { return n.attribute(name).value(); }

std::string withoutPrefix(std::string_view qualified) {
  return std::string(host::xml::localName(qualified));
}

// The children named child of the elements at path whose name attribute is preferred; of all of
// them when none has that name.
std::vector<Node> operationsOf(Node root, const char* path, const std::string& preferred) {
  std::vector<Node> out;
  auto owners = selectNodes(root, path);
  for (Node owner : owners)
    if (attr(owner, "name") == preferred)
      for (Node op : selectNodes(owner, "operation")) out.push_back(op);
  if (!out.empty()) return out;
  for (Node owner : owners)
    for (Node op : selectNodes(owner, "operation")) out.push_back(op);
  return out;
}

Node messageNamed(Node root, const std::string& name) {
  const std::string wanted = withoutPrefix(name);
  for (Node m : selectNodes(root, "message"))
    if (attr(m, "name") == wanted) return m;
  return {};
}

// The sequence elements of the schema element named by an element attribute.
std::vector<Node> sequenceOf(Node root, const std::string& element) {
  const std::string wanted = withoutPrefix(element);
  for (Node e : selectNodes(root, "types/s:schema/s:element"))
    if (attr(e, "name") == wanted) return selectNodes(e, "s:complexType/s:sequence/s:element");
  return {};
}

// The description's text: from a URL over HTTP, else from a file.
bool fetchDescription(const std::string& location, std::string& text, std::string& error) {
  if (host::istartsWith(location, "http://") || host::istartsWith(location, "https://")) {
    host::net::HttpRequest get;
    get.url = location;
    get.maxBodyBytes = kEnvelopeLimits.maxBytes;
    get.connectTimeoutSeconds = 15;
    host::net::HttpResponse r = host::net::httpSend(get);
    if (!r.ok()) return error = r.error, false;
    if (r.status != 200)
      return error =
                 "The description could not be fetched (HTTP " + std::to_string(r.status) + ").",
             false;
    text = std::move(r.body);
    return true;
  }
  auto file = host::sys::readFile(location);
  if (!file) return error = "The file cannot be read.", false;
  text = std::move(*file);
  return true;
}

}  // namespace

host::Ref<cSDLInterface> qxSoap::ParseServiceWSDL(const std::string& location, bool parseTypes) {
  SetError();
  std::string text;
  if (location.rfind("<?xml", 0) == 0) {
    text = location;
  } else {
    if (location.empty()) return {};
    cSDLUrl = location;
    std::string error;
    if (!fetchDescription(location, text, error)) {
      SetError(error);
      return {};
    }
  }
  // A document of its own: a request being read in oDOM may ask for its description.
  host::xml::Document doc;
  if (!doc.load(text, kEnvelopeLimits)) {
    SetError(doc.error());
    return {};
  }
  Node root = doc.root();
  if (std::string_view(root.name()) != "definitions") root = Node();
  Node service = root ? selectNode(root, "service") : Node();
  const std::string c = attr(service, "name");

  std::vector<PortOperation> port_ops;
  for (Node op : operationsOf(root, "portType", c + "Soap"))
    port_ops.push_back({attr(op, "name"), attr(op.child("input"), "message"),
                        attr(op.child("output"), "message"), op});
  std::vector<Node> binding_ops = operationsOf(root, "binding", c + "Soap");
  if (port_ops.empty() || binding_ops.empty()) {
    SetError("No Method list found in Service Description");
    return {};
  }

  auto sdl = host::make<cSDLInterface>();
  sdl->cInterface = c;
  sdl->cDescription = host::xml::innerText(service.child("documentation"));
  sdl->cServerUrl = attr(selectNode(service, "port/soap:address"), "location");
  const std::string target_namespace = attr(root, "targetNamespace");

  for (size_t x = 0; x < binding_ops.size(); ++x) {
    Node op = binding_ops[x];
    const std::string m = attr(op, "name");
    if (x >= port_ops.size()) continue;
    Node request = messageNamed(root, port_ops[x].input);
    Node response = messageNamed(root, port_ops[x].output);
    if (!request || !response) continue;

    auto method = host::make<cSDLMethod>();
    method->cName = m;
    for (const PortOperation& p : port_ops)
      if (p.name == m) {
        method->cDescription = host::xml::innerText(p.node.child("documentation"));
        break;
      }
    std::vector<Node> params = selectNodes(request, "part");
    const bool document_style = !params.empty() && params.front().attribute("element");
    if (document_style) params = sequenceOf(root, attr(params.front(), "element"));
    for (Node p : params) method->addParameter(attr(p, "name"), attr(p, "type"));

    Node result = response.child("part");
    if (!result) break;  // this and every later operation get no method
    if (document_style && result.attribute("element")) {
      auto sequence = sequenceOf(root, attr(result, "element"));
      if (sequence.empty()) continue;
      result = sequence.front();
    }
    method->cResultName = attr(result, "name");
    method->cResultType =
        result.attribute("type") ? attr(result, "type") : "Unknown Proprietary Type";

    // The operation of the binding chosen above, not the first of that name in any binding: a
    // description may list an HTTP binding without SOAP attributes first.
    Node bound = op;
    method->cSoapAction = attr(bound.child("soap:operation"), "soapAction");
    pugi::xml_attribute ns = selectNode(bound, "input/soap:body").attribute("namespace");
    method->cMethodNameSpaceUri = ns ? std::string(ns.value()) : target_namespace;
    sdl->addMethod(method);
  }

  if (parseTypes) {
    auto types = selectNodes(root, "types/s:schema/s:complexType");
    if (types.empty()) return sdl;
    sdl->setTypes(types.size());
    for (size_t i = 0; i < types.size(); ++i) {
      auto members = selectNodes(types[i], "s:sequence/s:element");
      if (members.empty()) continue;
      auto type = host::make<cSDLType>();
      type->cName = attr(types[i], "name");
      for (Node e : members) type->addProperty(attr(e, "name"), attr(e, "type"));
      sdl->setType(i + 1, type);
    }
  }
  return sdl;
}

Value qxSoap::CallWSDLMethod(const std::string& method, const Value& description, Value& result) {
  SetError();
  host::Ref<cSDLInterface> sdl = host::refCast<cSDLInterface>(description.object());
  if (!description.isObject()) {
    sdl = ParseServiceWSDL(description.isText() ? description.str() : std::string());
    if (!sdl) return Value(false);
  }
  if (!sdl) {
    SetError("Invalid Method");
    return Value(false);
  }
  oSDL = sdl;
  auto m = sdl->GetMethod(method);
  if (!m) {
    SetError("Invalid Method");
    return Value(false);
  }
  cSoapAction = m->cSoapAction;
  cMethodNamespaceURI = m->cMethodNameSpaceUri;
  if (!cMethodNamespaceURI.empty()) cMethodNamespace = "m";
  cServerUrl = sdl->cServerUrl;
  Value value = CallMethod(method, {}, result);
  if (!lError) result = value;
  return value;
}

Value qxSoap::CallDotNetMethod(const std::string& method) {
  const std::string uri = cDotNetNamespaceURI;
  cMethodNamespace.clear();
  cMethodExtraTags = "xmlns:xsi=\"" + std::string(kSchemaInstanceUri) + "\"";
  cMethodNamespaceURI = uri;
  lIncludeDataTypes = false;
  cSoapAction = uri + (method.empty() ? cMethod : method);
  return CallMethod(method);
}

}  // namespace soap
