// qxASPResponse: the response of a page that a program holding the server hands over. It keeps
// no output of its own: every write goes to the page's EmbedResponse, and a header becomes the
// page response's content type and headers.
#pragma once

#include "http/embed_response.h"
#include "http/response.h"

class qxASPResponse : public qxResponse {
  HOST_CLASS(qxASPResponse, qxResponse)
 public:
  // The expiry that "force reload" sets.
  static constexpr std::string_view kForceReloadExpires = "Sunday 15-May-94 16:00:01 GMT";

  host::Ref<http::EmbedResponse> oResponse;

  // Keeps the page's response; false (the object is not created) without one.
  bool Init(host::Ref<http::EmbedResponse> loResponse);

  std::string Write(std::string_view text, bool noOutput = false) override;
  std::string FastWrite(std::string_view text) override;
  void Clear() override;
  void Reset(const std::string& name = {}) override;
  // A header object: the content type from its second line, its other header lines as headers,
  // its status line as the status. A text: "force reload" adds the expiry header, "none" or
  // empty does nothing, any other text is the content type. Anything else: nothing. The session
  // cookie the process set goes along as the base's header would carry it. Returns empty text.
  std::string ContentTypeHeader(const host::Value& contentType = {},
                                bool noOutput = false) override;
  // Empty: the output is in the page's response already.
  std::string GetOutput(bool noClear = false) override;

 private:
  void applyHeaderText(std::string_view text);
  void sendSessionCookie();

  bool sessionCookieSent_ = false;
};
