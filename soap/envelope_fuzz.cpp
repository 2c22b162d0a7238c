// libFuzzer target: any bytes as a SOAP request and as a response, then the envelopes the same
// object writes afterwards, which must parse again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "host/core/runtime.h"
#include "soap/qx_soap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static host::Runtime runtime;
  host::RuntimeScope scope(runtime);
  const std::string text(reinterpret_cast<const char*>(data), size);

  auto server = host::make<soap::qxSoap>();
  host::Value rows;
  const int n = server->ParseSOAPParameters(text, rows);
  for (int r = 1; r <= n; ++r) {
    (void)soap::qxSoap::XMLTypeToHostType(rows.array()->at(size_t(r), 3)->str());
    (void)server->GetNamedParameter(rows.array()->at(size_t(r), 1)->str());
  }
  // What the object writes with the prefix it adopted must be well-formed.
  if (!server->cMethod.empty()) {
    host::Value result = n > 0 ? *rows.array()->at(1, 2) : host::Value("");
    std::string response = server->CreateSoapResponseXML(server->cMethod, result);
    auto check = host::make<soap::qxSoap>();
    if (check->ParseSoapResponse(response).isLogical() && check->lError) std::abort();
  }
  std::string fault = server->SoapErrorResponse(text.substr(0, 64), int(size));
  auto reader = host::make<soap::qxSoap>();
  reader->ParseSoapResponse(fault);
  if (!reader->lError) std::abort();  // a fault always reads as one

  for (int mode = 0; mode < 3; ++mode) {
    auto client = host::make<soap::qxSoap>();
    client->nReturnMode = mode;
    host::Ref<host::Object> store(new host::Empty());
    (void)client->ParseSoapResponse(text, host::Value(store));
    for (int r = 1; r <= client->nReturnValueCount; ++r)
      (void)client->GetNamedParameter(client->aReturnValues->at(size_t(r), 1)->str(), true);
  }
  return 0;
}
