// qxResponse: output primitives, header operations and the class-table description.
#include "http/response.h"

#include <cassert>

#include "host/core/class_builder.h"
#include "host/core/text.h"
#include "http/http_header.h"

// Supplies the parts of a reply that do not depend on where its text is stored. Body text goes
// through the virtual Write, which here only decides whether to hand the text back. Headers are
// composed by a qxHTTPHeader, either bound to this response and finished in place, or
// free-standing, with its text then passed to Write. The class table at the end opens the same
// operations to scripts.
std::string qxResponse::Write(std::string_view text, bool noOutput) {
  return dropsWrite(noOutput) ? std::string(text) : std::string();
}

std::string qxResponse::FastWrite(std::string_view) { return {}; }

// Text and line end are joined first so that Write is called once; a subclass sees a whole line,
// and in no-output mode the returned text includes the CR LF.
std::string qxResponse::WriteLn(std::string_view text, bool noOutput) {
  std::string line;
  line.reserve(text.size() + kCrLf.size());
  line.append(text).append(kCrLf);
  return Write(line, noOutput);
}

std::string qxResponse::GetOutput(bool) { return {}; }

// The cookie name is emptied, not set back to its default, so whoever reuses the response must set
// name and value again. The persist flag, content type and token source are kept.
void qxResponse::Reset(const std::string&) {
  cAutoSessionCookie.clear();
  cAutoSessionCookieName.clear();
  lNoOutput = false;
}

void qxResponse::NoOutput(const host::Value&) { lNoOutput = true; }

host::Ref<qxResponse> qxResponse::self() {
  // A Ref made from an object that nothing holds yet would destroy it when released, which must
  // not happen to one on the stack.
  assert(refCount() > 0 && "responses live on the heap, held by host::Ref");
  return host::Ref<qxResponse>(this);
}

std::string qxResponse::ContentTypeHeader(const host::Value& contentType, bool noOutput) {
  if (contentType.isObject()) {
    // An object of another class falls through and, not being a text, ends up with the default
    // header.
    if (auto builder = host::refCast<qxHTTPHeader>(contentType.object())) {
      // The flag marks a builder bound to a response: completing it does the output, so there is
      // no text to return.
      if (builder->lPassedHTMLObject) {
        builder->CompleteHeader();
        return {};
      }
      return Write(builder->GetOutput(), noOutput);
    }
  }
  auto bound = qxHTTPHeader::create(self());
  if (contentType.isText()) {
    // Lower case makes the keywords match in any spelling, and it is also what gets sent:
    // "Text/HTML" goes out as "text/html".
    std::string type = host::lower(contentType.str());
    if (type.empty() || type.starts_with("none")) return {};
    if (type.starts_with("force reload")) {
      bound->DefaultHeader();
      bound->AddForceReload();
    } else {
      // The protocol line has to come first, since an HTTP reply starts with its status line.
      bound->SetProtocol();
      bound->SetContentType(type);
    }
  } else {
    bound->DefaultHeader();
  }
  bound->CompleteHeader();
  return {};
}

// The property keeps the type as given, even "none", for which no header is written. Each
// assignment writes again, so setting it twice gives two headers.
void qxResponse::setContentType(const std::string& type) {
  contentType_ = type;
  ContentTypeHeader(host::Value(type));
}

std::string qxResponse::Authenticate(const std::string& realm, const host::Value& errorText,
                                     bool noOutput) {
  // The builder is not bound to this response, so its text can be returned when noOutput asks for
  // it.
  auto builder = qxHTTPHeader::create();
  builder->Authenticate(realm, errorText);
  return Write(builder->GetOutput(), noOutput);
}

std::string qxResponse::Redirect(const std::string& url, bool noOutput) {
  auto builder = qxHTTPHeader::create();
  builder->Redirect(url);
  // Clearing must come before the write, or it would discard the redirect itself. It also happens
  // when the text is only returned, so earlier output is lost either way.
  Clear();
  return Write(builder->GetOutput(), noOutput);
}

std::string insertedText(const host::Value& value) {
  if (value.isText()) return value.str();
  // Only a false logical counts as omitted; true and the number 0 go on to their text form.
  if (value.isNull() || (value.isLogical() && !value.logical())) return {};
  return value.text();
}

HOST_DEFINE_CLASS(qxResponse, "qxResponse")
void qxResponse::describe(host::ClassBuilder<qxResponse>& c) {
  // Send, FastSend and SendLn share their targets with the Write names, so a subclass that
  // overrides Write or FastWrite changes both spellings. cOutput has a getter only and reads as
  // null.
  c.property("lASPObject", &qxResponse::lASPObject)
      .property("cAutoSessionCookieName", &qxResponse::cAutoSessionCookieName)
      .property("cAutoSessionCookie", &qxResponse::cAutoSessionCookie)
      .property("lAutoSessionCookiePersist", &qxResponse::lAutoSessionCookiePersist)
      .property("cStyleSheet", &qxResponse::cStyleSheet)
      .property("cChartControlUrl", &qxResponse::cChartControlUrl)
      .property("cBrowserDownloadUrl", &qxResponse::cBrowserDownloadUrl)
      .property("cOutput", [](const qxResponse&) { return host::Value::null(); })
      .property(
          "ContentType", [](const qxResponse& r) { return host::Value(r.ContentType()); },
          [](qxResponse& r, const host::Value& v, host::Error& err) {
            // A value that is not a text is refused before anything changes: no header is written
            // and the stored type stays.
            if (!v.isText()) {
              err = host::makeError(host::kErrTypeMismatch);
              err.details = "ContentType";
              return false;
            }
            r.setContentType(v.str());
            return true;
          })
      .method("Write", &qxResponse::hostWrite)
      .method("Send", &qxResponse::hostWrite)
      .method("FastWrite", &qxResponse::hostFastWrite)
      .method("FastSend", &qxResponse::hostFastWrite)
      .method("WriteLn", &qxResponse::hostWriteLn)
      .method("SendLn", &qxResponse::hostWriteLn)
      .method("BinaryWrite", &qxResponse::hostBinaryWrite)
      .method("GetOutput", &qxResponse::GetOutput)
      .method("Clear", &qxResponse::Clear)
      .method("Rewind", &qxResponse::Rewind)
      .method("Reset", &qxResponse::Reset)
      .method("NoOutput", &qxResponse::NoOutput)
      .method("ContentTypeHeader", &qxResponse::ContentTypeHeader)
      .method("Authenticate", &qxResponse::Authenticate)
      .method("Redirect", &qxResponse::Redirect)
      .method("HTMLHeader", &qxResponse::HTMLHeader)
      .method("HTMLHeaderEx", &qxResponse::HTMLHeaderEx)
      .method("HTMLFooter", &qxResponse::HTMLFooter)
      .method("StandardPage", &qxResponse::StandardPage)
      .method("WriteMemo", &qxResponse::hostWriteMemo)
      .method("tagtext", &qxResponse::tagtext)
      .method("HRef", &qxResponse::HRef)
      .method("ShowCursor", &qxResponse::ShowCursor)
      .method("ExpandTemplate", &qxResponse::ExpandTemplate)
      .method("ExpandScript", &qxResponse::ExpandScript)
      .method("FormHeader", &qxResponse::FormHeader)
      .method("formtextbox", &qxResponse::formtextbox)
      .method("formtextarea", &qxResponse::formtextarea)
      .method("formhidden", &qxResponse::formhidden)
      .method("FormTokenField", &qxResponse::FormTokenField)
      .method("formcheckbox", &qxResponse::formcheckbox)
      .method("formradio", &qxResponse::formradio)
      .method("formbutton", &qxResponse::formbutton)
      .method("DBFPopup", &qxResponse::DBFPopup)
      .method("IEChart", &qxResponse::IEChart);
}
