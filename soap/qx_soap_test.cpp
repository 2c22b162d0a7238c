// qxSoap as scripts see it: the documented member names, arrays by reference, SetError.
#include <gtest/gtest.h>

#include "host/core/runtime.h"
#include "host/lang/lang.h"
#include "soap/qx_soap.h"
#include "soap/soap_classes.h"

namespace soap {
namespace {

using host::Value;

// Runs small scripts against a qxSoap object and compares the text each returns with an expected
// string. A script that fails yields "error: " and its message instead of a result, so the failure
// shows up in the comparison. The classes are registered before the runtime is created, since the
// scripts reach qxSoap through CREATEOBJECT.
std::string run(host::Runtime& rt, const std::string& code) {
  Value result;
  host::Error err;
  if (!host::lang::runCode(rt, code, result, err)) return "error: " + err.message;
  return result.text();
}

TEST(qxSoapScript, MembersByTheirDocumentedNames) {
  registerSoapClientClasses();
  host::Runtime rt;
  // Each expected string is several results joined together. For example, "2doublex" is a
  // parameter count of 2, the type double recorded for the untyped 5, and the value x found by
  // looking up 'b' for a parameter added as 'B'. "2AddbCs" is two parameters, method Add, second
  // name b, its type code C, and the envelope prefix s.
  struct Case {
    const char* what;
    std::string code, expected;
  } cases[] = {
      {"a response needs a value",
       "o = CREATEOBJECT('qxSoap')\n"
       "RETURN '[' + o.CreateSoapResponseXML('Get') + ']' + o.cErrorMsg + TRANSFORM(o.lError)",
       "[]Multiple return values are currently not supported.T."},
      {"SetError sets and clears",
       "o = CREATEOBJECT('qxSoap')\no.SetError('bad')\nlc = o.cErrorMsg + TRANSFORM(o.lError)\n"
       "o.SetError()\nRETURN lc + '|' + o.cErrorMsg + TRANSFORM(o.lError)",
       "bad.T.|.F."},
      {"type mappings",
       "o = CREATEOBJECT('qxSoap')\nRETURN o.HostTypeToXMLType('B') + "
       "o.XMLTypeToHostType('xsd:int')",
       "numberI"},
      {"parameter rows and named lookup",
       "o = CREATEOBJECT('qxSoap')\no.AddParameter('a', 5)\no.AddParameter('B', 'x', 'string')\n"
       "RETURN TRANSFORM(o.nParameterCount) + o.aParameters[1,3] + o.GetNamedParameter('b')",
       "2doublex"},
      {"a request parsed into an array by reference",
       "o = CREATEOBJECT('qxSoap')\nDIMENSION la(1)\n"
       "n = o.ParseSOAPParameters('<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"u\"><s:Body>"
       "<Add><a>1</a><b>2</b></Add></s:Body></s:Envelope>', @la)\n"
       "RETURN TRANSFORM(n) + o.cMethod + la[2,1] + la[2,3] + o.cSoapNamespace",
       "2AddbCs"},
      {"defaults",
       "o = CREATEOBJECT('qxSoap')\nRETURN o.cResultName + o.cSoapNamespace + "
       "TRANSFORM(o.nHTTPConnectTimeout) + TRANSFORM(o.lIncludeDataTypes) + VARTYPE(o.oXML) + "
       "VARTYPE(o.oDOM) + VARTYPE(o.vResult)",
       "returnSOAP-ENV15.T.OXC"},
  };
  for (const Case& c : cases) EXPECT_EQ(run(rt, c.code), c.expected) << c.what;
}

}  // namespace
}  // namespace soap
