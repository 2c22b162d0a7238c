// qxSoap: its members, parameter rows, type mappings and error state, and the serializer's
// host face.
#include "soap/qx_soap.h"

#include "host/core/class_builder.h"
#include "host/core/class_table.h"
#include "host/core/text.h"
#include "soap/sdl_interface.h"

namespace soap {

using host::Value;

namespace {

// Does the non-empty name occur inside the comma-separated list written as one text?
bool containedIn(const std::string& name, std::string_view list) {
  // The search accepts any part of the list's text, not just whole entries: int is found inside
  // integer, which is how XMLTypeToHostType gives it I. An empty name would match at position 0,
  // hence the first test.
  return !name.empty() && list.find(name) != std::string_view::npos;
}

}  // namespace

// Each array starts with one blank row while its counter starts at 0, so the counters, not rows(),
// tell how many rows hold data.
qxSoap::qxSoap()
    : aParameters(host::make<host::Array>(1, 3)),
      aReturnValues(host::make<host::Array>(1, 2)),
      aHeaders(host::make<host::Array>(1, 2)) {
  Init();
}

bool qxSoap::Init() {
  // An existing oXML is kept, so calling Init again does not discard a serializer or its settings.
  if (!oXML) oXML = host::make<qxXMLSerializer>();
  return true;
}

host::xml::ValueSerializer& qxSoap::serializer() {
  if (auto s = host::refCast<qxXMLSerializer>(oXML)) return s->serializer;
  // A script replaced oXML with something else: the writer still needs a serializer.
  auto fresh = host::make<qxXMLSerializer>();
  // oXML must hold the new object before the return: the reference points into it and would dangle
  // once the local handle is gone.
  oXML = fresh;
  return fresh->serializer;
}

void qxSoap::SetError(const std::string& message) {
  lError = true;
  cErrorMsg = message;
}

// Flag and message are cleared together, so no old message stays behind a false lError.
void qxSoap::SetError() {
  lError = false;
  cErrorMsg.clear();
}

void qxSoap::AddParameter(const std::string& name, const Value& value, const std::string& type) {
  // The next free row follows the counter. The first call has a counter of 0 and fills the blank
  // row 1; the second needs row 2 and makes the array grow.
  size_t row = size_t(nParameterCount) + 1;
  if (aParameters->rows() < row) aParameters->dimension(row, 3);
  *aParameters->at(row, 1) = Value(name);
  *aParameters->at(row, 2) = value;
  *aParameters->at(row, 3) =
      Value(type.empty() ? HostTypeToXMLType(std::string(1, value.code())) : type);
  // The counter moves only after the row is filled, so GetNamedParameter does not search a row
  // that is half written.
  nParameterCount = int(row);
}

// Works as AddParameter does, but rows have two columns because return values carry no type.
void qxSoap::AddReturnValue(const std::string& name, const Value& value) {
  size_t row = size_t(nReturnValueCount) + 1;
  if (aReturnValues->rows() < row) aReturnValues->dimension(row, 2);
  *aReturnValues->at(row, 1) = Value(name);
  *aReturnValues->at(row, 2) = value;
  nReturnValueCount = int(row);
}

Value qxSoap::GetNamedParameter(const std::string& name, bool fromReturnValues) {
  const std::string wanted = host::lower(name);
  host::Array& rows = fromReturnValues ? *aReturnValues : *aParameters;
  int count = fromReturnValues ? nReturnValueCount : nParameterCount;
  // The first match wins, so a duplicate name added later is not reached. Case is ignored, and a
  // row whose name is not text is passed over.
  for (int r = 1; r <= count; ++r) {
    const Value* n = rows.at(size_t(r), 1);
    if (n && n->isText() && host::lower(n->str()) == wanted) return *rows.at(size_t(r), 2);
  }
  // A stored null also comes back as null, so lError tells the two apart, provided it was clear
  // before the call: a successful lookup does not reset it.
  SetError("Parameter not found.");
  return Value::null();
}

std::string qxSoap::HostTypeToXMLType(const std::string& code) {
  return host::xml::hostTypeToXmlType(code);
}

std::string qxSoap::XMLTypeToHostType(const std::string& xmlType) {
  // Lower case and the removal of both prefixes come first because the lists hold bare lower-case
  // names: xsd:dateTime becomes datetime and dt:r8 becomes r8.
  std::string t = host::lower(host::replaceAll(xmlType, "dt:", ""));
  t = host::replaceAll(t, "xsd:", "");
  if (containedIn(t, "string,char,uri,uuid,bin.hex")) return "C";
  if (containedIn(
          t, "number,single,double,r4,r8,float,fixed.14.4,float.ieee.754.32,float.ieee.754.64"))
    return "N";
  if (containedIn(t, "integer,i4,i1,i2,i8,ui2,ui4,ui8")) return "I";
  if (t.rfind("boolean", 0) == 0) return "L";
  if (t.rfind("object", 0) == 0) return "O";
  // This test must precede the next one, because date is also a part of datetime: date stops here
  // with D, while datetime is not found in this list and goes on to T.
  if (containedIn(t, "date,date.tz")) return "D";
  if (containedIn(t, "datetime,datetime.tz")) return "T";
  if (t.rfind("record", 0) == 0) return "O";
  // Anything unmatched, including an empty name, gives the word string and not a one-letter code,
  // so callers must expect both forms.
  return "string";
}

bool qxSoap::loadDom(const std::string& text) {
  // One document object is reused for every load, so a new message replaces the content of the
  // previous one.
  if (!oDOM) oDOM = host::make<host::xml::XMLDocument>();
  if (oDOM->document().load(text, kEnvelopeLimits)) return true;
  SetError(oDOM->parseError());
  return false;
}

HOST_DEFINE_CLASS(qxSoap, "qxSoap")
void qxSoap::describe(host::ClassBuilder<qxSoap>& c) {
  using S = qxSoap;
  // Builds a getter that wraps an array member in a Value. No setter is passed for these
  // properties.
  auto array = [](host::Ref<host::Array> S::*member) {
    return [member](const S& s) { return Value(s.*member); };
  };
  // Scripts address members by the quoted names, so renaming one here changes what scripts must
  // write.
  c.property("cMethod", &S::cMethod)
      .property("vResult", &S::vResult)
      .property("cResultName", &S::cResultName)
      .property("cExtraEnvelopeXML", &S::cExtraEnvelopeXML)
      .property("cServerUrl", &S::cServerUrl)
      .property("cUserName", &S::cUserName)
      .property("cPassword", &S::cPassword)
      .property("aParameters", array(&S::aParameters))
      .property("nParameterCount", &S::nParameterCount)
      .property("aReturnValues", array(&S::aReturnValues))
      .property("nReturnValueCount", &S::nReturnValueCount)
      .property("aHeaders", array(&S::aHeaders))
      .property("nHeaderCount", &S::nHeaderCount)
      .property("cRequestXML", &S::cRequestXML)
      .property("cResponseXML", &S::cResponseXML)
      .property("lRecurseObjects", &S::lRecurseObjects)
      .property("lIncludeDataTypes", &S::lIncludeDataTypes)
      .property("nReturnMode", &S::nReturnMode)
      .property("nHTTPConnectType", &S::nHTTPConnectType)
      .property("nHTTPConnectTimeout", &S::nHTTPConnectTimeout)
      .property("oHTTP", &S::oHTTP)
      .property("cSoapNamespace", &S::cSoapNamespace)
      .property("cMethodNamespace", &S::cMethodNamespace)
      .property("cMethodNamespaceURI", &S::cMethodNamespaceURI)
      .property("cMethodExtraTags", &S::cMethodExtraTags)
      .property("cSoapAction", &S::cSoapAction)
      .property("oXML", &S::oXML)
      .property("oDOM", &S::oDOM)
      .property("cErrorMsg", &S::cErrorMsg)
      .property("lError", &S::lError)
      .property("oSDL", &S::oSDL)
      .property("cSDLUrl", &S::cSDLUrl)
      .property("cDotNetNamespaceURI", &S::cDotNetNamespaceURI)
      .method("Init", &S::Init)
      .method("AddParameter", &S::AddParameter)
      .method("CallMethod", &S::CallMethod)
      .method("CreateSoapRequestXML", &S::CreateSoapRequestXML)
      .method("CallSoapServer", &S::CallSoapServer)
      .method("ParseSoapResponse", &S::ParseSoapResponse)
      .method("GetNamedParameter", &S::GetNamedParameter)
      .method("ParseSOAPParameters", &S::ParseSOAPParameters)
      .rawMethod(
          "CreateSoapResponseXML",
          [](S& s, std::span<Value> args, Value& result, host::Error&) {
            std::string method = !args.empty() && args[0].isText() ? args[0].str() : std::string();
            // The raw form is used because it sees how many arguments came: a missing value is an
            // error, while a .NULL. passed as the second argument counts as given.
            if (args.size() < 2) {
              s.SetError("Multiple return values are currently not supported");
              result = Value("");
              // The failure is reported through lError and an empty result; the host error is left
              // unset and the call itself counts as handled.
              return true;
            }
            std::string name = args.size() > 2 && args[2].isText() ? args[2].str() : std::string();
            result = Value(s.CreateSoapResponseXML(method, args[1], name));
            return true;
          },
          3)
      .method("AddReturnValue", &S::AddReturnValue)
      .method("SoapErrorResponse", &S::SoapErrorResponse)
      .rawMethod(
          "HostTypeToXMLType",
          [](S&, std::span<Value> args, Value& result, host::Error&) {
            result =
                Value(S::HostTypeToXMLType(!args.empty() && args[0].isText() ? args[0].str() : ""));
            return true;
          },
          1)
      .rawMethod(
          "XMLTypeToHostType",
          [](S&, std::span<Value> args, Value& result, host::Error&) {
            // A missing or non-text argument is treated as an empty name, for which the result is
            // string.
            result =
                Value(S::XMLTypeToHostType(!args.empty() && args[0].isText() ? args[0].str() : ""));
            return true;
          },
          1)
      .method("ParseServiceWSDL", &S::ParseServiceWSDL)
      .method("CallWSDLMethod", &S::CallWSDLMethod)
      .method("CallDotNetMethod", &S::CallDotNetMethod)
      .rawMethod(
          "SetError",
          [](S& s, std::span<Value> args, Value& result, host::Error&) {
            // Both overloads share one script name, and the argument picks between them. No
            // argument or a number clears the error; an empty text still sets lError, with an
            // empty message.
            if (args.empty() || !args[0].isText())
              s.SetError();
            else
              s.SetError(args[0].str());
            result = Value(true);
            return true;
          },
          1);
}

std::string qxXMLSerializer::WriteElement(const std::string& name, const Value& value, int level,
                                          const std::string& attributes) {
  return serializer.writeElement(name, value, level, attributes);
}

Value qxXMLSerializer::ReadValue(const std::string& text, const std::string& xmlType,
                                 const Value& store) {
  return serializer.readValue(text, xmlType, store.object());
}

std::string qxXMLSerializer::HostToXMLType(const std::string& code) {
  // Only the first character counts, so C and Character give the same name. An empty code returns
  // early because it has no first character to look up.
  return code.empty() ? std::string() : host::xml::ValueSerializer::hostToXmlType(code[0]);
}

HOST_DEFINE_CLASS(qxXMLSerializer, "qxXMLSerializer")
void qxXMLSerializer::describe(host::ClassBuilder<qxXMLSerializer>& c) {
  // The setting lives inside the nested serializer, not in a member of this class, so it needs its
  // own getter and setter.
  c.property(
       "lRecurseObjects",
       [](const qxXMLSerializer& s) { return Value(s.serializer.recurseObjects); },
       [](qxXMLSerializer& s, const Value& v, host::Error&) {
         // Only a logical true switches recursion on; any other value, such as the number 1,
         // switches it off without an error.
         s.serializer.recurseObjects = v.isLogical() && v.logical();
         return true;
       })
      .method("WriteElement", &qxXMLSerializer::WriteElement)
      .method("ReadValue", &qxXMLSerializer::ReadValue)
      .method("HostToXMLType", &qxXMLSerializer::HostToXMLType);
}

}  // namespace soap
