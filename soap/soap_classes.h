// Registration of the web-service classes in the class table.
#pragma once

namespace soap {

// qxSoap, qxXMLSerializer, cSDLInterface and its method and type classes, qxSOAPProxy.
void registerSoapClientClasses();

}  // namespace soap
