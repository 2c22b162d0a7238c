// Registration of the web-service classes in the class table.
#pragma once

namespace soap {

// qxSoap, qxXMLSerializer, cSDLInterface and its method and type classes, qxSOAPProxy.
void registerSoapClientClasses();
// qxWebService and qxDefaultWebService (the "qxsoap" route is the application's to register,
// with defaultWebServiceEntry of soap/qx_web_service.h).
void registerWebServiceClasses();

}  // namespace soap
