// The request message: URL-encoded server variables, optionally the form separator and the raw
// request body. The connector builds it; the request object takes it apart.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

using ServerVariable = std::pair<std::string, std::string>;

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

// Joins name=value pairs with "&", both URL-encoded; appends the separator and the body when
// withForm is set (a request with a body, or any POST).
std::string buildMessage(const std::vector<ServerVariable>& vars, std::string_view body,
                         bool withForm);

// The variable lookup of the request object: spaces in the name become "+"; the value after the
// first "&" + name + "=" (letters without regard to case) up to the next "&", URL-decoded.
// Empty when absent. block is expected to begin with "&".
std::string lookupVariable(std::string_view block, std::string_view name);

}  // namespace http
