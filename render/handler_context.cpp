// The current request and response of the running handler.
#include "render/handler_context.h"

namespace render {
namespace {

template <class T>
host::Ref<T> objectVariable(host::Runtime& rt, std::string_view name) {
  host::Variable* v = rt.find(name);
  if (!v || !v->value.isObject()) return {};
  return host::refCast<T>(v->value.object());
}

}  // namespace

host::Ref<http::qxRequest> currentRequest(host::Runtime& rt) {
  return objectVariable<http::qxRequest>(rt, "request");
}

host::Ref<qxResponse> currentResponse(host::Runtime& rt) {
  return objectVariable<qxResponse>(rt, "response");
}

}  // namespace render
