// The context of the running handler from its bound names.
#include "http/request_context.h"

namespace http {
namespace {

host::Object* boundObject(host::Runtime& rt, std::string_view name) {
  host::Variable* v = rt.find(name);
  return v && v->value.isObject() ? v->value.object().get() : nullptr;
}

}  // namespace

RequestContext RequestContext::bound(host::Runtime& rt) {
  RequestContext c;
  c.request = dynamic_cast<qxRequest*>(boundObject(rt, "request"));
  c.response = dynamic_cast<qxResponse*>(boundObject(rt, "response"));
  c.session = boundObject(rt, "session");
  c.server = boundObject(rt, "server");
  return c;
}

}  // namespace http
