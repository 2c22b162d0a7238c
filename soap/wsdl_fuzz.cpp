// libFuzzer target: any bytes as a service description, then every lookup a call makes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/core/runtime.h"
#include "soap/qx_soap.h"
#include "soap/sdl_interface.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static host::Runtime runtime;
  host::RuntimeScope scope(runtime);
  std::string text(reinterpret_cast<const char*>(data), size);
  // Always a text, never a location: the description is read from memory only.
  if (text.rfind("<?xml", 0) != 0) text = "<?xml version=\"1.0\"?>" + text;

  auto s = host::make<soap::qxSoap>();
  host::Ref<soap::cSDLInterface> sdl = s->ParseServiceWSDL(text, true);
  if (!sdl) return 0;
  for (int i = 1; i <= sdl->nCount; ++i) {
    auto m = host::refCast<soap::cSDLMethod>(sdl->aMethods->at(size_t(i))->object());
    if (!m) continue;
    for (int p = 1; p <= m->nCount; ++p)
      (void)soap::qxSoap::XMLTypeToHostType(m->aParameters->at(size_t(p), 2)->str());
    (void)sdl->GetMethod(m->cName.substr(0, 3));
    (void)sdl->ConvertSDLReturn(m->cName, host::Value(text.substr(0, 32)));
    // Setting up the request from the method (no post: an invalid URL stops it).
    s->cServerUrl = "not a url";
    s->cSoapAction = m->cSoapAction;
    s->cMethodNamespaceURI = m->cMethodNameSpaceUri;
    s->cMethodNamespace = m->cMethodNameSpaceUri.empty() ? "" : "m";
    (void)s->CreateSoapRequestXML(m->cName.empty() ? "x" : m->cName);
  }
  for (int t = 1; t <= sdl->nTypeCount; ++t) (void)sdl->aTypes->at(size_t(t));
  return 0;
}
