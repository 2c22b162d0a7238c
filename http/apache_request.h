// qxApacheRequest and qxShellCGI: the request object adapted to two other connectors.
#pragma once

#include "http/request.h"

namespace http {

// The physical path comes from PATH_TRANSLATED (else PHYSICAL_PATH) with "/" turned into "\"
// and doubled "\" folded.
class qxApacheRequest : public qxRequest {
  HOST_CLASS(qxApacheRequest, qxRequest)
 public:
  std::string GetPhysicalPath() override;
};

// Server variables are looked up with every "_" of the name read as a space (the shell
// connector encodes names that way).
class qxShellCGI : public qxRequest {
  HOST_CLASS(qxShellCGI, qxRequest)
 public:
  std::string ServerVariables(std::string_view lcKey) const override;
};

}  // namespace http
