// cSDLInterface: a parsed service description (WSDL 1.1) — the service's name, endpoint and
// methods with their parameters, result, SOAPAction and namespace — with its method and type
// objects. qxSoap::ParseServiceWSDL builds it (wsdl_client.cpp).
#pragma once

#include <string>

#include "host/core/array.h"
#include "host/core/object.h"
#include "host/core/ref.h"
#include "host/core/value.h"

namespace soap {

// One operation of the description.
class cSDLMethod : public host::Custom {
  HOST_CLASS(cSDLMethod, host::Custom)
 public:
  std::string cName;
  std::string cDescription;
  host::Ref<host::Array> aParameters = host::make<host::Array>(1, 2);  // rows: name, type
  int nCount = 0;
  std::string cResultName;
  std::string cResultType;
  std::string cSoapAction;
  std::string cMethodNameSpaceUri;
  std::string cMethodNameSpace;

  void addParameter(const std::string& name, const std::string& type);
};

// One complex type of the description's schema.
class cSDLType : public host::Custom {
  HOST_CLASS(cSDLType, host::Custom)
 public:
  std::string cName;
  int nCount = 0;
  host::Ref<host::Array> aProperties = host::make<host::Array>(1, 2);  // rows: name, type

  void addProperty(const std::string& name, const std::string& type);
};

class cSDLInterface : public host::Custom {
  HOST_CLASS(cSDLInterface, host::Custom)
 public:
  std::string cInterface;
  std::string cDescription;
  std::string cServerUrl;
  host::Ref<host::Array> aMethods = host::make<host::Array>(1);
  int nCount = 0;
  int nTypeCount = 0;
  host::Ref<host::Array> aTypes = host::make<host::Array>(1);

  // The first method whose name begins with name, both lower-cased (an empty name finds the
  // first method); null when none does.
  host::Ref<cSDLMethod> GetMethod(const std::string& name) const;
  // The value read as the method's result type (with store for records); unchanged when the
  // description has no such method.
  host::Value ConvertSDLReturn(const std::string& method, const host::Value& value,
                               const host::Value& store = {}) const;

  void addMethod(host::Ref<cSDLMethod> method);
  // A slot per type; an empty type (no sequence elements) leaves its slot .F.
  void setTypes(size_t count);
  void setType(size_t slot, host::Ref<cSDLType> type);
};

void registerSdlClasses();

}  // namespace soap
