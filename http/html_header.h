// qxHTMLHeader: builds the opening of an HTML page — html tag, head section with title, style
// block and script blocks, and body tag.
//
// Created with a target response it writes the opening into that response on GetOutput;
// without one GetOutput returns the text.
#pragma once

#include <string>

#include "host/core/object.h"
#include "host/core/ref.h"
#include "host/core/value.h"
#include "http/response.h"

class qxHTMLHeader : public host::Custom {
  HOST_CLASS(qxHTMLHeader, host::Custom)

 public:
  std::string cHTMLTag = "<html>";
  std::string cHeadSection;
  std::string cScriptSection;  // kept for scripts that set it; GetOutput does not use it
  std::string cBodyTag = "<body>";
  std::string cStyleSheetBlock;
  std::string cJavaScriptBlock;
  std::string cVBScriptBlock;
  host::Ref<qxResponse> oHTML;
  bool lPassedHTMLObject = false;  // declared for scripts; stays false

  bool Init(const host::Ref<qxResponse>& target);
  static host::Ref<qxHTMLHeader> create(const host::Ref<qxResponse>& target = {});

  // AddTitle(title) when the title is not empty.
  void DefaultHeader(const std::string& title = {});
  void AddTitle(const std::string& title);
  void AddStyleSheetBlock(const std::string& rules);
  void AddJavaScript(const std::string& code);
  void AddVBScript(const std::string& code);
  void AddStyleSheet(const std::string& url);
  void AddScriptLink(const std::string& url);
  void AddMetaTag(const std::string& name, const std::string& content);
  // A refresh after seconds, to url when one is given (else the page itself).
  void AddPageRefresh(const host::Value& seconds, const std::string& url = {});

  // The page opening. Bound: written into the target, returning that Write's result (empty);
  // unbound: returned.
  std::string GetOutput();
};
