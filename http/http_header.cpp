// qxHTTPHeader: the HTTP header builder.
#include "http/http_header.h"

#include "host/core/class_builder.h"
#include "host/core/text.h"
#include "http/response_string_no_buffer.h"

namespace {

// Builds an HTTP header line by line, sending each piece to the target response at once and
// keeping a copy in text_. Lines appear in call order, so the status line from DefaultHeader or
// SetProtocol has to come first. completed_ records that the blank line ending the header is out:
// CompleteHeader adds it once, while Authenticate and Redirect start over and send a whole reply
// that already contains it.
constexpr std::string_view kAccessDenied =
    "<HTML><h1>Access Denied</h1><hr>\r\n"
    "Please enter a valid username and password to access this request.</HTML>";

}  // namespace

// A line break inside a value would end its header line and turn the rest into another one. Only
// the break characters go: "a\r\nb" becomes "ab".
std::string http::withoutLineBreaks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != '\r' && c != '\n') out += c;
  return out;
}

using http::withoutLineBreaks;

// Without a target the builder makes its own string response, so the other methods can write in
// the same way; lPassedHTMLObject tells the two cases apart.
bool qxHTTPHeader::Init(const host::Ref<qxResponse>& target) {
  if (target) {
    oHTML = target;
    lPassedHTMLObject = true;
  } else {
    oHTML = host::make<qxResponseStringNoBuffer>();
  }
  return true;
}

host::Ref<qxHTTPHeader> qxHTTPHeader::create(const host::Ref<qxResponse>& target) {
  auto builder = host::make<qxHTTPHeader>();
  builder->Init(target);
  return builder;
}

// Covers a builder whose oHTML is null, for example when Init has not run, by creating the
// response on first use.
qxResponse& qxHTTPHeader::target() {
  if (!oHTML) oHTML = host::make<qxResponseStringNoBuffer>();
  return *oHTML;
}

// Header text is added through here so that text_, which GetOutput returns, keeps step with what
// was sent.
void qxHTTPHeader::emit(std::string_view text) {
  text_.append(text);
  target().Write(text);
}

void qxHTTPHeader::DefaultHeader() { emit("HTTP/1.1 200 OK\r\nContent-type: text/html\r\n"); }

// The version is read at this moment, so SetHTTPVersion has an effect only when called earlier. A
// given protocol replaces the whole status line.
void qxHTTPHeader::SetProtocol(const std::string& protocol) {
  if (protocol.empty())
    emit("HTTP/" + cHTTPVersion + " 200 OK\r\n");
  else
    emit(withoutLineBreaks(protocol) + "\r\n");
}

// Any value that is not text, a number included, sets "1.0".
void qxHTTPHeader::SetHTTPVersion(const host::Value& version) {
  cHTTPVersion = version.isText() ? version.str() : std::string("1.0");
}

void qxHTTPHeader::SetContentType(const std::string& type) {
  emit("Content-type: " + withoutLineBreaks(type) + "\r\n");
}

void qxHTTPHeader::AddHeader(const std::string& key, const std::string& value) {
  emit(withoutLineBreaks(key) + ": " + withoutLineBreaks(value) + "\r\n");
}

namespace {

// Returns the line without its line break, so that AddSessionCookie can append more attributes. A
// path that is not text becomes "/", but an empty text stays empty.
std::string cookieLine(const host::Value& name, const host::Value& value, const host::Value& path,
                       const host::Value& expires) {
  std::string expiry = expires.isText() ? expires.str() : std::string();
  // Any text beginning with NEVER is replaced by the fixed far date; other text is sent as the
  // expiry unchanged apart from line breaks.
  if (host::istartsWith(expiry, "NEVER")) expiry = qxHTTPHeader::kNeverExpires;
  std::string line = "Set-Cookie: ";
  line += withoutLineBreaks(name.isText() ? name.str() : std::string());
  line += '=';
  line += withoutLineBreaks(value.isText() ? value.str() : std::string());
  line += "; path=";
  line += withoutLineBreaks(path.isText() ? path.str() : std::string("/"));
  // Without an expires attribute the browser keeps the cookie only for its session.
  if (!expiry.empty()) line += "; expires=" + withoutLineBreaks(expiry);
  return line;
}

}  // namespace

void qxHTTPHeader::AddCookie(const host::Value& name, const host::Value& value,
                             const host::Value& path, const host::Value& expires) {
  emit(cookieLine(name, value, path, expires) + "\r\n");
}

// With name "sid", value "42" and persist false the line is "Set-Cookie: sid=42; path=/; HttpOnly;
// SameSite=Lax".
void qxHTTPHeader::AddSessionCookie(const std::string& name, const std::string& value,
                                    bool persist) {
  emit(cookieLine(host::Value(name), host::Value(value), host::Value("/"),
                  persist ? host::Value("NEVER") : host::Value()) +
       "; HttpOnly; SameSite=Lax\r\n");
}

void qxHTTPHeader::AddForceReload() { emit("Expires: 0\r\n"); }

// Sent exactly as given, so the caller supplies the line break.
void qxHTTPHeader::AddCustom(const std::string& text) { emit(text); }

// Empties the whole target, including any body text already in it, and reopens the header so that
// CompleteHeader can end it again.
void qxHTTPHeader::ClearHeader() {
  target().Clear();
  text_.clear();
  completed_ = false;
}

void qxHTTPHeader::Authenticate(const std::string& realm, const host::Value& errorText) {
  ClearHeader();
  std::string reply = "HTTP/" + cHTTPVersion +
                      " 401 Not Authorized\r\nWWW-Authenticate: basic realm=\"" +
                      withoutLineBreaks(realm) + "\"\r\n\r\n";
  // Any text replaces the standard page, even an empty one; only a value that is not text selects
  // kAccessDenied.
  reply += errorText.isText() ? std::string_view(errorText.str()) : kAccessDenied;
  emit(reply);
  completed_ = true;
}

void qxHTTPHeader::Redirect(const std::string& url) {
  ClearHeader();
  emit("HTTP/1.0 302 Moved\r\nContent-type: text/html\r\nLocation: " + withoutLineBreaks(url) +
       "\r\n\r\n");
  // The reply already ends with the blank line, so a later CompleteHeader must add neither a
  // session cookie nor a second one.
  completed_ = true;
}

void qxHTTPHeader::CompleteHeader() {
  if (completed_) return;
  qxResponse& t = target();
  // The cookie has to go out before the blank line, as anything after that belongs to the body.
  if (!t.cAutoSessionCookie.empty()) {
    AddSessionCookie(t.cAutoSessionCookieName, t.cAutoSessionCookie, t.lAutoSessionCookiePersist);
  }
  emit("\r\n");
  completed_ = true;
}

// An open header gets its blank line only in the returned copy; text_, the target and completed_
// do not change, so more lines can still be added.
std::string qxHTTPHeader::GetOutput() { return completed_ ? text_ : text_ + "\r\n"; }

HOST_DEFINE_CLASS(qxHTTPHeader, "qxHTTPHeader")
void qxHTTPHeader::describe(host::ClassBuilder<qxHTTPHeader>& c) {
  c.property("cHTTPVersion", &qxHTTPHeader::cHTTPVersion)
      .property("oHTML", &qxHTTPHeader::oHTML)
      .property("lPassedHTMLObject", &qxHTTPHeader::lPassedHTMLObject)
      .method("Init", &qxHTTPHeader::Init)
      .method("DefaultHeader", &qxHTTPHeader::DefaultHeader)
      .method("SetProtocol", &qxHTTPHeader::SetProtocol)
      .method("SetHTTPVersion", &qxHTTPHeader::SetHTTPVersion)
      .method("SetContentType", &qxHTTPHeader::SetContentType)
      .method("AddHeader", &qxHTTPHeader::AddHeader)
      .method("AddCookie", &qxHTTPHeader::AddCookie)
      .method("AddForceReload", &qxHTTPHeader::AddForceReload)
      .method("AddCustom", &qxHTTPHeader::AddCustom)
      .method("ClearHeader", &qxHTTPHeader::ClearHeader)
      .method("Authenticate", &qxHTTPHeader::Authenticate)
      .method("Redirect", &qxHTTPHeader::Redirect)
      .method("CompleteHeader", &qxHTTPHeader::CompleteHeader)
      .method("GetOutput", &qxHTTPHeader::GetOutput);
}
