// Building and splitting request messages, and the variable lookup on their blocks.
#include "http/request_message.h"

#include "http/url_coding.h"

namespace http {

// Joins server variables and a form body into one text message, splits such a message and looks
// variables up in its block. Pairs are URL-encoded and joined by '&'; the body follows
// kFormSeparator as it is. Splitting takes the first separator, so a later one stays in the body.
MessageParts splitMessage(std::string_view message) {
  MessageParts parts;
  size_t at = message.find(kFormSeparator);
  if (at == std::string_view::npos) {
    parts.serverVars = message;
    return parts;
  }
  parts.serverVars = message.substr(0, at);
  parts.formVars = message.substr(at + kFormSeparator.size());
  parts.hasForm = true;
  return parts;
}

void MessageBuilder::add(std::string_view name, std::string_view value) {
  if (!block_.empty()) block_ += '&';
  appendUrlEncoded(block_, name);
  block_ += '=';
  appendUrlEncoded(block_, value);
}

std::string MessageBuilder::finish(std::string_view body, bool withForm) && {
  // An empty body still gets its separator, so splitMessage reports hasForm for it.
  if (withForm) {
    block_.reserve(block_.size() + kFormSeparator.size() + body.size());
    block_ += kFormSeparator;
    block_ += body;
  }
  return std::move(block_);
}

std::string buildMessage(const std::vector<ServerVariable>& vars, std::string_view body,
                         bool withForm) {
  size_t estimate = 0;
  // The 8 covers '&', '=' and six bytes of escapes; it is only an estimate.
  for (const auto& [name, value] : vars) estimate += name.size() + value.size() + 8;
  MessageBuilder b(estimate + (withForm ? kFormSeparator.size() + body.size() : 0));
  for (const auto& [name, value] : vars) b.add(name, value);
  return std::move(b).finish(body, withForm);
}

std::string lookupVariable(std::string_view block, std::string_view name) {
  // The '&' stops "B" matching inside "AB=", so a block's first variable is found only if '&'
  // precedes it.
  std::string key = "&";
  for (char c : name) key += (c == ' ') ? '+' : c;
  key += '=';
  size_t at = findNoCase(block, key);
  if (at == std::string_view::npos) return {};
  size_t start = at + key.size();
  size_t end = block.find('&', start);
  // The last variable runs to the block's end: in "&A=1&B=2", B matches at 4, its value spans 7 to
  // 8.
  if (end == std::string_view::npos) end = block.size();
  return urlDecode(block.substr(start, end - start));
}

}  // namespace http
