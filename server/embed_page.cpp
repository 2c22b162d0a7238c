// EmbedPage.
#include "server/embed_page.h"

#include "host/core/class_builder.h"

namespace server {

// The references arrive by value and are moved into the page, so a caller passing temporaries
// gives up its share without extra reference counting. Nothing is checked here: a null argument is
// stored as null and creation still succeeds.
host::Ref<EmbedPage> EmbedPage::create(host::Ref<http::EmbedRequest> request,
                                       host::Ref<http::EmbedResponse> response,
                                       host::Ref<qxObjectContext> objectContext) {
  auto page = host::make<EmbedPage>();
  page->request = std::move(request);
  page->response = std::move(response);
  page->objectContext = std::move(objectContext);
  return page;
}

HOST_DEFINE_CLASS(EmbedPage, "EmbedPage")
void EmbedPage::describe(host::ClassBuilder<EmbedPage>& c) {
  c.property("Request", &EmbedPage::request)
      .property("Response", &EmbedPage::response)
      .property("ObjectContext", &EmbedPage::objectContext);
}

}  // namespace server
