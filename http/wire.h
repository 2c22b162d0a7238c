// The text forms of a request and a reply where they cross a process or file boundary (worker
// processes, file mode, a request handed over as text), and nowhere else.
//
// Request: the URL-encoded server variables joined by "&", then, when the request has a form
// part, the form separator and the raw body. Reply: a status line, header lines up to the first
// empty line, and the body; a text without a status line is a body with the default header.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "http/http_reply.h"
#include "http/http_request.h"

namespace http {

// CR LF + "#@$ FORM VARIABLES $@#" + CR LF.
inline constexpr std::string_view kFormSeparator = "\r\n#@$ FORM VARIABLES $@#\r\n";

struct MessageParts {
  std::string_view serverVars;  // the block before the separator (no leading "&")
  std::string_view formVars;    // the body after it
  bool hasForm = false;         // was there a separator?
};

// Splits at the first separator; without one the whole message is the server-variable block.
MessageParts splitMessage(std::string_view message);
// The name=value pairs of a server-variable block, URL-decoded, in order; a pair without "="
// is skipped.
std::vector<http::NameValue> decodeVariables(std::string_view block);
// The block again, as encodeRequest writes it (no leading "&").
std::string encodeVariables(const std::vector<http::NameValue>& variables);

// A server-variable block of the text form taken apart once into the places of its pairs, so a
// lookup neither scans the text nor decodes more than the value it finds. The same lookup as
// lookupVariable; the block is passed to every call and must be the one the index was made of.
class VariableIndex {
 public:
  void build(std::string_view block);
  std::optional<std::string> find(std::string_view block, std::string_view name) const;

 private:
  struct Pair {
    uint32_t name, nameSize, value, valueSize;
  };
  std::vector<Pair> pairs_;
};

std::string encodeRequest(const http::Request& request);
http::Request decodeRequest(std::string_view message);

// Builds a message in one buffer as variables arrive, without a string per variable.
class MessageBuilder {
 public:
  explicit MessageBuilder(size_t expected = 0) { block_.reserve(expected); }
  void add(std::string_view name, std::string_view value);
  // The message: the variables, then the separator and the body when withForm is set.
  std::string finish(std::string_view body, bool withForm) &&;

 private:
  std::string block_;
};

using ServerVariable = std::pair<std::string, std::string>;
// Joins name=value pairs with "&", both URL-encoded; appends the separator and the body when
// withForm is set (a request with a body, or any POST).
std::string buildMessage(const std::vector<ServerVariable>& vars, std::string_view body,
                         bool withForm);

// The variable lookup on a block of the text form: spaces in the name become "+"; the value
// after the first "&" + name + "=" (letters without regard to case) up to the next "&",
// URL-decoded. Empty when absent. block is expected to begin with "&".
std::string lookupVariable(std::string_view block, std::string_view name);

// A reply's text taken apart. Hop-by-hop and length headers are dropped: the HTTP layer sets
// them; a reply without Content-Type (other than 204 and 304) gets text/html.
http::Reply decodeReply(std::string text);

}  // namespace http
