// The loader: class registration and the hooks between the layers.
#include "hosting/loader.h"

#include <mutex>

#include "admin/qx_maint.h"
#include "forms/form_classes.h"
#include "host/core/runtime.h"
#include "host/data/data_classes.h"
#include "host/lang/lang.h"
#include "host/net/mailer.h"
#include "host/report/distiller_object.h"
#include "host/sql/sql_connection.h"
#include "host/ui/ui_classes.h"
#include "host/xml/xml_objects.h"
#include "http/response_classes.h"
#include "http/response_hooks.h"
#include "process/process.h"
#include "render/render_classes.h"
#include "script/code_block.h"
#include "script/code_block_language_host.h"
#include "script/page_script.h"
#include "server/mailer.h"
#include "server/server.h"
#include "services/pdf_classes.h"
#include "services/qx_async_web_request.h"
#include "services/qx_async_web_request_sql.h"
#include "services/qx_banner.h"
#include "services/qx_xml_state.h"
#include "soap/soap_classes.h"

namespace varnex {
namespace {

// Templates expand through the host language in the scope of the handler that asks.
bool mergeTemplateText(std::string_view text, std::string_view sourceName, std::string& merged,
                       host::Error& error) {
  // The merge has no runtime parameter, so it depends on the caller having made one current.
  // Without one it reports an error through the out parameter, and merged is left untouched.
  host::Runtime* rt = host::Runtime::current();
  if (!rt) {
    error =
        host::makeError(host::kErrServiceMethod, "no runtime is current for the template merge");
    return false;
  }
  if (host::lang::mergeTemplate(*rt, text, merged, error)) return true;
  // The source name is added only when the language left the details empty, so a more exact detail
  // from the merge itself is not overwritten.
  if (!sourceName.empty() && error.details.empty()) error.details = std::string(sourceName);
  return false;
}

// SendMail hands its ten values to the asynchronous SMTP mailer; failed sends are logged there.
class SmtpMailer : public server::Mailer {
 public:
  // The message comes by value, so its strings can be moved out rather than copied. The three
  // address fields are the exception: each is one string that has to be split into a list for the
  // SMTP mailer.
  void sendAsync(server::MailMessage m) override {
    host::net::MailMessage out;
    out.server = std::move(m.server);
    out.senderName = std::move(m.senderName);
    out.senderAddress = std::move(m.senderAddress);
    out.to = host::net::splitAddressList(m.recipients);
    out.cc = host::net::splitAddressList(m.cc);
    out.bcc = host::net::splitAddressList(m.bcc);
    out.subject = std::move(m.subject);
    out.body = std::move(m.body);
    out.attachmentPath = std::move(m.attachment);
    // A message without a content type goes out as plain text.
    out.contentType = m.contentType.empty() ? "text/plain" : std::move(m.contentType);
    // The shared mailer takes over the whole message, so nothing in it refers back to m once this
    // returns.
    host::net::Mailer::shared().send(std::move(out));
  }
};

}  // namespace

void loadComponents() {
  static std::once_flag once;
  // The flag makes repeated calls harmless: later ones return at once, and a thread that calls
  // during the first waits until it has finished. Each test can therefore call loadComponents for
  // itself. Should a registration throw, the flag stays unset and the next call runs the whole
  // list again from the top.
  std::call_once(once, [] {
    host::data::registerDataClasses();
    host::sql::registerSqlClasses();
    host::lang::registerLanguageClasses();
    host::ui::registerUiClasses();
    host::xml::registerXmlClasses();
    registerResponseClasses();
    registerRenderClasses();
    forms::registerFormClasses();
    server::registerServerClasses();
    process::registerProcessClasses();
    admin::registerMaintClasses();
    registerCodeBlockClasses();
    host::report::registerReportClasses();
    services::registerPdfClasses();
    services::registerBannerClasses();
    soap::registerSoapClientClasses();
    soap::registerWebServiceClasses();
    services::registerXmlStateClasses();
    services::registerAsyncRequestClasses();
    services::registerAsyncRequestSqlClasses();
    // From here on the steps mostly install hooks rather than classes. Template merging, code
    // block conditions, mail and script pages are each called by a layer that knows only the hook,
    // and this is where the implementation is supplied. A new hook belongs here, inside the once
    // block.
    host::setTemplateMerger(mergeTemplateText);
    setCodeBlockHostFactory(makeLanguageCodeBlockHost);
    server::installMailer(std::make_shared<SmtpMailer>());
    registerPageScriptClasses();
    // Lets a response run a script page through a plain function, so the response code needs no
    // knowledge of the script layer.
    qxResponse::setScriptPageRunner(runScriptPage);
  });
}

}  // namespace varnex
