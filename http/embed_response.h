// The response side of embedding: where the page of a program that holds the server goes.
//
// qxASPResponse writes through an EmbedResponse: text, the content type, headers, cookies, and
// the buffer (cleared, flushed, or switched off so that every write goes out at once).
// BufferedEmbedResponse implements it for a program that sends the reply itself: it collects
// what the page set and wrote and hands the reply on in two parts, the head once and then the
// body as it is flushed. A page may also write a whole reply of its own (a status line, header
// lines, an empty line, the body: the framework's redirects and error pages do); the head is
// then that reply's, with the content type, headers and cookies set through the interface added.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/core/object.h"
#include "http/http_reply.h"

namespace http {

struct EmbedCookie {
  std::string name;
  std::string value;
  std::string path = "/";
  std::string expires;  // empty: for the browser's session
  bool httpOnly = false;
  std::string sameSite;  // "Lax", "Strict", or empty for none
  bool secure = false;
};

// "name=value; path=...; ..." as a Set-Cookie header carries it; CR and LF are dropped.
std::string cookieHeaderValue(const EmbedCookie& cookie);

// The interface. The base discards everything.
class EmbedResponse : public host::Custom {
  HOST_CLASS(EmbedResponse, host::Custom)
 public:
  virtual void Write(std::string_view text);
  // The status of the reply (200 "OK" unless set).
  virtual void SetStatus(int code, std::string_view reason);
  virtual void SetContentType(std::string_view type);
  virtual void AddHeader(std::string_view name, std::string_view value);
  virtual void SetCookie(const EmbedCookie& cookie);
  // Drops what is buffered and not sent yet.
  virtual void Clear();
  // Buffering on (the default): output waits for Flush or the end of the page.
  virtual void SetBuffer(bool on);
  virtual bool Buffer() const;
  virtual void Flush();
  // False only when the response knows the page has written nothing.
  virtual bool Written() const;
};

class BufferedEmbedResponse : public EmbedResponse {
  HOST_CLASS(BufferedEmbedResponse, EmbedResponse)
 public:
  void Write(std::string_view text) override;
  void SetStatus(int code, std::string_view reason) override;
  void SetContentType(std::string_view type) override;
  void AddHeader(std::string_view name, std::string_view value) override;
  void SetCookie(const EmbedCookie& cookie) override;
  void Clear() override;
  void SetBuffer(bool on) override;
  bool Buffer() const override { return buffering_; }
  void Flush() override;
  bool Written() const override { return written_; }

  // Sends what is left, the head first if it has not gone yet. Call once, at the end of the page.
  void End();
  // For a program that keeps the reply in memory (the base's sendHead and sendBody): the reply
  // as sent, after End.
  http::Reply reply() const;

  const std::string& contentType() const { return contentType_; }
  const std::vector<std::pair<std::string, std::string>>& headers() const { return headers_; }
  bool headSent() const { return headSent_; }

 protected:
  // The reply's status and headers, once, before any of the body.
  virtual void sendHead(const http::Reply& head);
  virtual void sendBody(std::string_view part);

 private:
  // Sends the head from the buffer's start; false while a whole reply written by the page has
  // not reached its empty line yet (unless final).
  bool sendHeadFromBuffer(bool final);

  int status_ = 200;
  std::string reason_ = "OK";
  std::string contentType_ = "text/html";
  std::vector<std::pair<std::string, std::string>> headers_;  // Set-Cookie lines among them
  std::string buffer_;
  bool buffering_ = true;
  bool headSent_ = false;
  bool written_ = false;
  bool ended_ = false;
  http::Reply sent_;
};

}  // namespace http
