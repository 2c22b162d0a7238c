// The page a program that holds the server hands it with OnStartPage: the page's request and
// response, and the context of its transaction (completed when the request ends, aborted when
// its handler failed). Each is an interface the program implements (http/embed_request.h,
// http/embed_response.h, server/object_context.h).
//
// Driving the server from such a program, with no message file and no connector:
//   server->lComObject = true; ... server->Init();
//   per page: server->OnStartPage(EmbedPage::create(request, response, context));
//             then server->ProcessHit(empty) runs the request the page names by its URL, or
//             server->ASPCallRequest("RVProcess", "HelloWorld") runs that process's method.
#pragma once

#include "host/core/object.h"
#include "http/embed_request.h"
#include "http/embed_response.h"
#include "server/object_context.h"

namespace server {

class EmbedPage : public host::Custom {
  HOST_CLASS(EmbedPage, host::Custom)
 public:
  host::Ref<http::EmbedRequest> request;     // "Request"
  host::Ref<http::EmbedResponse> response;   // "Response"
  host::Ref<qxObjectContext> objectContext;  // "ObjectContext"; may be null

  static host::Ref<EmbedPage> create(host::Ref<http::EmbedRequest> request,
                                     host::Ref<http::EmbedResponse> response,
                                     host::Ref<qxObjectContext> objectContext = {});
};

}  // namespace server
