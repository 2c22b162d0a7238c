// qxSOAPProxy: loading the description.
#include "soap/qx_soap_proxy.h"

#include "host/core/class_builder.h"
#include "host/core/class_table.h"
#include "host/core/text.h"
#include "soap/soap_classes.h"

namespace soap {

// Sets up the client object and turns a service location into a parsed description. Init creates
// oSoap and hands a non-empty location to LoadWSDL, which stores the parser's result in oSDL.
// Failures are reported through lError and cErrorMsg as well as the return value.
bool qxSOAPProxy::Init(const std::string& location) {
  if (!oSoap) oSoap = host::make<qxSoap>();
  return location.empty() || LoadWSDL(location);
}

void qxSOAPProxy::SetError(const std::string& message) {
  lError = true;
  cErrorMsg = message;
}

void qxSOAPProxy::SetError() {
  lError = false;
  cErrorMsg.clear();
}

bool qxSOAPProxy::LoadWSDL(const std::string& location) {
  // An empty location leaves cWSDLUrl alone, so a call without one parses the stored location
  // again.
  if (!location.empty()) cWSDLUrl = location;
  if (!oSoap) oSoap = host::make<qxSoap>();
  SetError();
  // Modes 0 and 1 alike: the platform's own parser and client.
  oSDL = oSoap->ParseServiceWSDL(std::string(host::trimRight(cWSDLUrl)));
  // oSDL has already been overwritten here, so a failed load also drops the description held
  // before it.
  if (!oSDL) {
    SetError(oSoap->cErrorMsg);
    return false;
  }
  return true;
}

HOST_DEFINE_CLASS(qxSOAPProxy, "qxSOAPProxy")
void qxSOAPProxy::describe(host::ClassBuilder<qxSOAPProxy>& c) {
  using P = qxSOAPProxy;
  c.property("oSoap", &P::oSoap)
      .property("cErrorMsg", &P::cErrorMsg)
      .property("lError", &P::lError)
      .property("nClientMode", &P::nClientMode)
      .property("cWSDLUrl", &P::cWSDLUrl)
      .property("oSDL", [](const P& p) { return host::Value(host::Ref<host::Object>(p.oSDL)); })
      .method("Init", &P::Init)
      .method("LoadWSDL", &P::LoadWSDL);
}

void registerSoapClientClasses() {
  host::ClassTable& t = host::ClassTable::global();
  t.add<qxSoap>();
  t.add<qxXMLSerializer>();
  t.add<qxSOAPProxy>();
  registerSdlClasses();
}

}  // namespace soap
