// HTTP basic authentication against a user file: one "user:hash" line per user, the hash in
// crypt(3) form (yescrypt, "$y$..."). Only a user whose password matches becomes REMOTE_USER.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace connector {

class UserFile {
 public:
  // Loads the file; false when it cannot be read (no user is then known).
  bool load(const std::string& path);
  bool empty() const;
  // The user name when the Authorization header value holds "Basic" credentials of a known
  // user with the right password; nullopt otherwise.
  std::optional<std::string> verify(std::string_view authorization) const;

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::string, std::string> hashes_;
};

// A yescrypt hash of a password with a fresh salt; empty when the system cannot make one.
std::string hashPassword(std::string_view password);
// Does the password match the crypt(3) hash? Constant time in the compared bytes.
bool checkPassword(std::string_view password, const std::string& hash);

std::string base64Decode(std::string_view text);

}  // namespace connector
