// qxSOAPProxy: a SOAP client set up from a service description.
//
// LoadWSDL reads the description with qxSoap's own parser into oSDL. Client mode 1 once named
// an external client toolkit; this platform has none, so mode 1 uses the same parser and
// client as mode 0 (documented in docs/web-services.md).
#pragma once

#include <string>

#include "host/core/object.h"
#include "host/core/ref.h"
#include "soap/qx_soap.h"
#include "soap/sdl_interface.h"

namespace soap {

class qxSOAPProxy : public host::Custom {
  HOST_CLASS(qxSOAPProxy, host::Custom)
 public:
  host::Ref<qxSoap> oSoap;
  std::string cErrorMsg;
  bool lError = false;
  int nClientMode = 0;
  std::string cWSDLUrl;

  // Creates the qxSoap client; a given location is loaded at once (false when that fails).
  bool Init(const std::string& location = {});
  // False (with the client's error) when the description cannot be read.
  bool LoadWSDL(const std::string& location = {});

  host::Ref<cSDLInterface> sdl() const { return oSDL; }

 protected:
  void SetError(const std::string& message);
  void SetError();
  std::string cWSDLFile;
  host::Ref<cSDLInterface> oSDL;
};

}  // namespace soap
