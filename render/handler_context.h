// The current request and response of the running handler, as the renderers reach them: the
// process framework keeps them in the variables "request" and "response" while a handler runs.
#pragma once

#include "host/core/ref.h"
#include "host/core/runtime.h"
#include "http/request.h"
#include "http/response.h"

namespace render {

// Null when no such variable is visible or it holds no object of that class.
host::Ref<http::qxRequest> currentRequest(host::Runtime& rt);
host::Ref<qxResponse> currentResponse(host::Runtime& rt);

}  // namespace render
