// qxASPResponse.
#include "http/asp_response.h"

#include <cstdlib>

#include "host/core/class_builder.h"
#include "host/core/text.h"
#include "http/http_header.h"

// Without a response this fails before touching a member, so an object that already has one keeps
// it. Success clears the flag too, because a new page needs its own cookie.
bool qxASPResponse::Init(host::Ref<http::EmbedResponse> loResponse) {
  if (!loResponse) return false;
  oResponse = std::move(loResponse);
  sessionCookieSent_ = false;
  return true;
}

// Text held back by noOutput or by no-output mode goes back to the caller instead of the page.
std::string qxASPResponse::Write(std::string_view text, bool noOutput) {
  if (dropsWrite(noOutput)) return std::string(text);
  if (oResponse) oResponse->Write(text);
  return {};
}

// Skips the dropsWrite check, so this text still reaches the page after NoOutput.
std::string qxASPResponse::FastWrite(std::string_view text) {
  if (oResponse) oResponse->Write(text);
  return {};
}

void qxASPResponse::Clear() {
  if (oResponse) oResponse->Clear();
}

void qxASPResponse::Reset(const std::string& name) {
  qxResponse::Reset(name);
  sessionCookieSent_ = false;
}

std::string qxASPResponse::GetOutput(bool) { return {}; }

// The flag is set only after a cookie has gone out, so a call made while cAutoSessionCookie is
// empty leaves a later call free to send it.
void qxASPResponse::sendSessionCookie() {
  if (!oResponse || sessionCookieSent_ || cAutoSessionCookie.empty()) return;
  http::EmbedCookie cookie;
  cookie.name = cAutoSessionCookieName;
  cookie.value = cAutoSessionCookie;
  if (lAutoSessionCookiePersist) cookie.expires = qxHTTPHeader::kNeverExpires;
  cookie.httpOnly = true;
  cookie.sameSite = "Lax";
  oResponse->SetCookie(cookie);
  sessionCookieSent_ = true;
}

// Lines count by position: 0 is the status, 1 the content type, the rest headers. The caller must
// have checked oResponse.
void qxASPResponse::applyHeaderText(std::string_view text) {
  std::vector<std::string_view> lines;
  for (size_t pos = 0;;) {
    size_t end = text.find("\r\n", pos);
    lines.push_back(text.substr(pos, end == std::string_view::npos ? end : end - pos));
    if (end == std::string_view::npos) break;
    pos = end + 2;
  }
  // "HTTP/1.1 403 Forbidden": a refusal stays one for the client.
  if (!lines.empty() && lines[0].starts_with("HTTP/")) {
    // "HTTP/1.1 403 Forbidden" gives code 403 and reason "Forbidden". With no space the text is
    // empty, atoi gives 0 and the status stays as it was.
    std::string_view status = lines[0].substr(
        lines[0].find(' ') == std::string_view::npos ? lines[0].size() : lines[0].find(' ') + 1);
    int code = std::atoi(std::string(status.substr(0, 3)).c_str());
    if (code >= 100 && code <= 999)
      oResponse->SetStatus(code, host::trim(status.size() > 3 ? status.substr(3) : ""));
  }
  if (lines.size() > 1) {
    size_t colon = lines[1].find(": ");
    if (colon != std::string_view::npos) oResponse->SetContentType(lines[1].substr(colon + 2));
  }
  // The piece after the last CR LF is not applied, and the empty line before it has no colon, so
  // it is skipped.
  for (size_t i = 2; i + 1 < lines.size(); ++i) {
    size_t colon = lines[i].find(": ");
    if (colon == std::string_view::npos) continue;
    oResponse->AddHeader(lines[i].substr(0, colon), lines[i].substr(colon + 2));
  }
}

std::string qxASPResponse::ContentTypeHeader(const host::Value& contentType, bool) {
  if (!oResponse) return {};
  if (contentType.isObject()) {
    auto builder = host::refCast<qxHTTPHeader>(contentType.object());
    if (!builder) return {};
    if (builder->lPassedHTMLObject && builder->oHTML.get() == this) {
      // Its lines went out through Write as it built them: the header ends there too.
      builder->CompleteHeader();
      // CompleteHeader has added the session cookie itself; without the flag a later call would
      // send it again.
      sessionCookieSent_ = true;
    } else if (builder->lPassedHTMLObject) {
      sendSessionCookie();
    }
    applyHeaderText(builder->GetOutput());
    return {};
  }
  if (contentType.isText()) {
    // Lower case lets "FORCE RELOAD" match, but it also reaches the page: "Text/XML" is set as
    // "text/xml".
    std::string type = host::lower(contentType.str());
    if (type.starts_with("force reload")) {
      oResponse->AddHeader("Expires", kForceReloadExpires);
    } else if (type.empty() || type.starts_with("none")) {
      // Returns before sendSessionCookie, so the cookie waits for a later call.
      return {};
    } else {
      oResponse->SetContentType(type);
    }
    sendSessionCookie();
    return {};
  }
  sendSessionCookie();
  return {};
}

HOST_DEFINE_CLASS(qxASPResponse, "qxASPResponse")
void qxASPResponse::describe(host::ClassBuilder<qxASPResponse>& c) {
  c.property("oResponse", &qxASPResponse::oResponse).method("Init", &qxASPResponse::Init);
}
