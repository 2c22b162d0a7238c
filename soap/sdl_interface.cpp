// The description's objects and the lookups on them.
#include "soap/sdl_interface.h"

#include "host/core/class_builder.h"
#include "host/core/class_table.h"
#include "host/core/text.h"
#include "host/xml/value_serializer.h"

namespace soap {

using host::Value;

namespace {

// Stores a parsed service description in 1-based script arrays and answers lookups on it.
// Parameters, properties and methods are appended one at a time, each with a counter that is the
// true number of entries, because the arrays start with one blank row or slot. The first append
// fills that blank and later ones grow the array: with a count of 1, the next row is 2 and the
// array becomes two by two. GetMethod walks the method slots, and ConvertSDLReturn uses it to find
// a result type.
void addRow(host::Array& rows, int& count, const std::string& a, const std::string& b) {
  size_t row = size_t(count) + 1;
  if (rows.rows() < row) rows.dimension(row, 2);
  *rows.at(row, 1) = Value(a);
  *rows.at(row, 2) = Value(b);
  count = int(row);
}

template <class T>
auto arrayProperty(host::Ref<host::Array> T::*member) {
  // The getter captures the member pointer, not an object, so one function serves every instance
  // of the class.
  return [member](const T& o) { return Value(o.*member); };
}

}  // namespace

void cSDLMethod::addParameter(const std::string& name, const std::string& type) {
  addRow(*aParameters, nCount, name, type);
}

void cSDLType::addProperty(const std::string& name, const std::string& type) {
  addRow(*aProperties, nCount, name, type);
}

host::Ref<cSDLMethod> cSDLInterface::GetMethod(const std::string& name) const {
  const std::string wanted = host::lower(name);
  for (int i = 1; i <= nCount; ++i) {
    auto m = host::refCast<cSDLMethod>(aMethods->at(size_t(i))->object());
    // rfind with position 0 tests only the start of the name. With methods GetList and Get in that
    // order, "get" returns GetList, so the order of addMethod calls decides between names sharing
    // a beginning.
    if (m && host::lower(m->cName).rfind(wanted, 0) == 0) return m;
  }
  return {};
}

Value cSDLInterface::ConvertSDLReturn(const std::string& method, const Value& value,
                                      const Value& store) const {
  auto m = GetMethod(method);
  if (!m) return value;
  // Text is passed on as it is; other values are first turned into their text form, because
  // readValue parses from text.
  const std::string text = value.isText() ? value.str() : value.text();
  return host::xml::ValueSerializer().readValue(text, m->cResultType, store.object());
}

void cSDLInterface::addMethod(host::Ref<cSDLMethod> method) {
  size_t slot = size_t(nCount) + 1;
  if (aMethods->rows() < slot) aMethods->dimension(slot);
  *aMethods->at(slot) = Value(host::Ref<host::Object>(method));
  nCount = int(slot);
}

void cSDLInterface::setTypes(size_t count) {
  // nTypeCount keeps the real count while the array has at least one element: a count of 0 gives
  // nTypeCount 0 and one unused slot. Calling this replaces the array, so it must come before
  // setType.
  nTypeCount = int(count);
  aTypes = host::make<host::Array>(count ? count : 1);
}

void cSDLInterface::setType(size_t slot, host::Ref<cSDLType> type) {
  // A slot for which the array returns no element is ignored.
  if (Value* v = aTypes->at(slot)) *v = Value(host::Ref<host::Object>(type));
}

HOST_DEFINE_CLASS(cSDLMethod, "cSDLMethod")
void cSDLMethod::describe(host::ClassBuilder<cSDLMethod>& c) {
  using M = cSDLMethod;
  c.property("cName", &M::cName)
      .property("cDescription", &M::cDescription)
      .property("aParameters", arrayProperty(&M::aParameters))
      .property("nCount", &M::nCount)
      .property("cResultName", &M::cResultName)
      .property("cResultType", &M::cResultType)
      .property("cSoapAction", &M::cSoapAction)
      .property("cMethodNameSpaceUri", &M::cMethodNameSpaceUri)
      .property("cMethodNameSpace", &M::cMethodNameSpace);
}

HOST_DEFINE_CLASS(cSDLType, "cSDLType")
void cSDLType::describe(host::ClassBuilder<cSDLType>& c) {
  c.property("cName", &cSDLType::cName)
      .property("nCount", &cSDLType::nCount)
      .property("aProperties", arrayProperty(&cSDLType::aProperties));
}

HOST_DEFINE_CLASS(cSDLInterface, "cSDLInterface")
void cSDLInterface::describe(host::ClassBuilder<cSDLInterface>& c) {
  using I = cSDLInterface;
  c.property("cInterface", &I::cInterface)
      .property("cDescription", &I::cDescription)
      .property("cServerUrl", &I::cServerUrl)
      .property("aMethods", arrayProperty(&I::aMethods))
      .property("nCount", &I::nCount)
      .property("nTypeCount", &I::nTypeCount)
      .property("aTypes", arrayProperty(&I::aTypes))
      .method("GetMethod", &I::GetMethod)
      .method("ConvertSDLReturn", &I::ConvertSDLReturn);
}

void registerSdlClasses() {
  host::ClassTable& t = host::ClassTable::global();
  t.add<cSDLInterface>();
  t.add<cSDLMethod>();
  t.add<cSDLType>();
}

}  // namespace soap
