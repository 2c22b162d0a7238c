// EmbedResponse and the buffered implementation.
#include "http/embed_response.h"

#include "host/core/class_builder.h"
#include "host/core/text.h"
#include "http/url_coding.h"
#include "http/wire.h"

namespace http {
namespace {

// Collects what a page sets and writes, and turns it into one head followed by body parts. Status,
// headers and cookies are gathered in members while text goes to a buffer; Flush, End or an
// unbuffered Write then go through sendHeadFromBuffer until the head is out, after which text goes
// straight to sendBody. The head is either read from a whole reply at the buffer's start or built
// from the members, so these must be set before the first text is sent. BufferedEmbedResponse's
// own sendHead and sendBody keep the reply in memory, and End closes it to further writes.
std::string oneLine(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != '\r' && c != '\n') out += c;
  return out;
}

// Where the header part of a whole reply at the start of text ends (after its empty line), or
// npos while it has not ended.
size_t headerEnd(std::string_view text) {
  // Both styles of line ending are searched and the one that comes first wins: in "A\n\nB\r\n\r\n"
  // the result is 3, just after the LF pair.
  size_t crlf = text.find("\r\n\r\n");
  size_t lf = text.find("\n\n");
  if (crlf != std::string_view::npos && (lf == std::string_view::npos || crlf < lf))
    return crlf + 4;
  // npos is passed on as it is, since adding 2 to it would wrap round to 1.
  return lf == std::string_view::npos ? lf : lf + 2;
}

// Name and value must both match, with case ignored in the name only. Two Set-Cookie headers with
// different values are therefore both kept.
bool hasHeader(const http::Reply& reply, std::string_view name, std::string_view value) {
  for (const auto& [n, v] : reply.headers)
    if (toLower(n) == toLower(name) && v == value) return true;
  return false;
}

}  // namespace

std::string cookieHeaderValue(const EmbedCookie& cookie) {
  std::string value = oneLine(cookie.name) + "=" + oneLine(cookie.value);
  // An empty path falls back to "/", so the path attribute is always present.
  value += "; path=" + oneLine(cookie.path.empty() ? std::string_view("/") : cookie.path);
  if (!cookie.expires.empty()) value += "; expires=" + oneLine(cookie.expires);
  if (cookie.httpOnly) value += "; HttpOnly";
  if (!cookie.sameSite.empty()) value += "; SameSite=" + oneLine(cookie.sameSite);
  if (cookie.secure) value += "; Secure";
  return value;
}

void EmbedResponse::Write(std::string_view) {}
void EmbedResponse::SetStatus(int, std::string_view) {}
void EmbedResponse::SetContentType(std::string_view) {}
void EmbedResponse::AddHeader(std::string_view, std::string_view) {}
void EmbedResponse::SetCookie(const EmbedCookie&) {}
void EmbedResponse::Clear() {}
void EmbedResponse::SetBuffer(bool) {}
bool EmbedResponse::Buffer() const { return true; }
void EmbedResponse::Flush() {}
// The base keeps no record of writes, so it must not claim that the page is empty.
bool EmbedResponse::Written() const { return true; }

void BufferedEmbedResponse::Write(std::string_view text) {
  if (ended_) return;
  // Empty text does not count as output, and text that came after End has already been turned away
  // above.
  if (!text.empty()) written_ = true;
  buffer_.append(text);
  if (!buffering_) Flush();
}

void BufferedEmbedResponse::SetStatus(int code, std::string_view reason) {
  status_ = code;
  reason_ = oneLine(reason);
}

void BufferedEmbedResponse::SetContentType(std::string_view type) { contentType_ = oneLine(type); }

void BufferedEmbedResponse::AddHeader(std::string_view name, std::string_view value) {
  // Appended, not replaced, so one name can carry several values.
  headers_.emplace_back(oneLine(name), oneLine(value));
}

void BufferedEmbedResponse::SetCookie(const EmbedCookie& cookie) {
  headers_.emplace_back("Set-Cookie", cookieHeaderValue(cookie));
}

// Only unsent text goes: the status, headers, cookies and written_ stay as they are.
void BufferedEmbedResponse::Clear() { buffer_.clear(); }

void BufferedEmbedResponse::SetBuffer(bool on) {
  buffering_ = on;
  // Text held back so far goes out now, since there may be no later Write to push it out.
  if (!on) Flush();
}

// With final false a buffer of "HTT" returns false, as it could still grow into "HTTP/", while
// "<a/>" cannot and gets a head built from the members at once. With final true it never waits, so
// even an empty page gets a head.
bool BufferedEmbedResponse::sendHeadFromBuffer(bool final) {
  // Nothing yet, or too little to tell whether a whole reply begins: the head waits.
  if (!final &&
      (buffer_.empty() || (buffer_.size() < 5 && std::string_view("HTTP/").starts_with(buffer_))))
    return false;
  http::Reply head;
  size_t bodyStart = 0;
  if (buffer_.starts_with("HTTP/")) {
    size_t end = headerEnd(buffer_);
    if (end == std::string::npos) {
      if (!final) return false;
      // At the end of the page an unfinished header part takes the whole buffer and leaves no
      // body.
      end = buffer_.size();
    }
    std::string headerText = buffer_.substr(0, end);
    head = http::decodeReply(headerText);
    head.body.clear();
    // The page's own header wins; without a content type of its own it gets the one set.
    if (toLower(headerText).find("\ncontent-type:") == std::string::npos)
      for (auto& [n, v] : head.headers)
        if (toLower(n) == "content-type") v = contentType_;
    bodyStart = end;
  } else {
    head.status = status_;
    head.reason = reason_;
    head.headers.emplace_back("Content-Type", contentType_);
  }
  // The head grows as the loop runs, so this check drops a header repeated within headers_ as well
  // as one the page wrote itself.
  for (const auto& [n, v] : headers_)
    if (!hasHeader(head, n, v)) head.headers.emplace_back(n, v);
  // Set before the virtual call, so headSent() is already true inside an override of sendHead.
  headSent_ = true;
  sendHead(head);
  // This is a view into buffer_, so the buffer may be cleared only after sendBody has returned.
  std::string_view body = std::string_view(buffer_).substr(bodyStart);
  if (!body.empty()) sendBody(body);
  buffer_.clear();
  return true;
}

void BufferedEmbedResponse::Flush() {
  if (ended_) return;
  if (!headSent_) {
    // The result can be ignored: on false the text stays in the buffer, and a later Flush or End
    // tries again.
    sendHeadFromBuffer(false);
    return;
  }
  if (!buffer_.empty()) sendBody(buffer_);
  buffer_.clear();
}

void BufferedEmbedResponse::End() {
  if (ended_) return;
  if (!headSent_)
    sendHeadFromBuffer(true);
  else if (!buffer_.empty())
    sendBody(buffer_);
  buffer_.clear();
  ended_ = true;
}

http::Reply BufferedEmbedResponse::reply() const { return sent_; }

void BufferedEmbedResponse::sendHead(const http::Reply& head) {
  // Assigning the head would overwrite the body in sent_, so the body is moved out first and put
  // back afterwards.
  std::string body = std::move(sent_.body);
  sent_ = head;
  sent_.body = std::move(body);
}

void BufferedEmbedResponse::sendBody(std::string_view part) { sent_.body.append(part); }

namespace {

// A missing or non-text argument reads as empty text, so callers can ask for an index without
// checking the count.
std::string textAt(std::span<host::Value> a, size_t i) {
  return i < a.size() && a[i].isText() ? a[i].str() : std::string();
}

}  // namespace

HOST_DEFINE_CLASS(EmbedResponse, "EmbedResponse")
void EmbedResponse::describe(host::ClassBuilder<EmbedResponse>& c) {
  using R = EmbedResponse;
  using Args = std::span<host::Value>;
  c.rawMethod(
       "Write",
       [](R& r, Args a, host::Value& out, host::Error&) {
         r.Write(textAt(a, 0));
         out = host::Value(true);
         return true;
       },
       1)
      .rawMethod(
          "SetStatus",
          [](R& r, Args a, host::Value& out, host::Error&) {
            // Without a numeric code the status is 200. A fraction is cut off, so 404.9 gives 404.
            r.SetStatus(!a.empty() && a[0].isNumber() ? int(a[0].number()) : 200, textAt(a, 1));
            out = host::Value(true);
            return true;
          },
          2)
      .rawMethod(
          "SetContentType",
          [](R& r, Args a, host::Value& out, host::Error&) {
            r.SetContentType(textAt(a, 0));
            out = host::Value(true);
            return true;
          },
          1)
      .rawMethod(
          "AddHeader",
          [](R& r, Args a, host::Value& out, host::Error&) {
            r.AddHeader(textAt(a, 0), textAt(a, 1));
            out = host::Value(true);
            return true;
          },
          2)
      .rawMethod(
          "SetCookie",
          [](R& r, Args a, host::Value& out, host::Error&) {
            // The four arguments fill name, value, path and expires; the other fields keep the
            // struct's defaults.
            EmbedCookie cookie;
            cookie.name = textAt(a, 0);
            cookie.value = textAt(a, 1);
            if (!textAt(a, 2).empty()) cookie.path = textAt(a, 2);
            cookie.expires = textAt(a, 3);
            r.SetCookie(cookie);
            out = host::Value(true);
            return true;
          },
          4)
      .method("Clear", &R::Clear)
      .method("SetBuffer", &R::SetBuffer)
      .method("Buffer", &R::Buffer)
      .method("Flush", &R::Flush);
}

HOST_DEFINE_CLASS(BufferedEmbedResponse, "BufferedEmbedResponse")
void BufferedEmbedResponse::describe(host::ClassBuilder<BufferedEmbedResponse>&) {}

}  // namespace http
