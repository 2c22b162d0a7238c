// Basic authentication: decoding credentials and checking them with crypt(3).
#include "connector/basic_auth.h"

#include <crypt.h>

#include <fstream>
#include <memory>

#include "http/url_coding.h"

namespace connector {

// Decodes Basic credentials and checks them against a table of password hashes loaded from a text
// file. verify runs the whole path: it strips the scheme, decodes the rest, looks up the user and
// has checkPassword hash the password again. A mutex guards the table that load replaces and
// verify reads. Text with a character outside the base64 alphabet decodes to nothing, which verify
// refuses for want of a colon.
std::string base64Decode(std::string_view text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  std::string out;
  int bits = 0, acc = 0;
  for (char c : text) {
    if (c == '=') break;
    int v = value(c);
    if (v < 0) return {};
    acc = (acc << 6) | v;
    bits += 6;
    // For "YW", 24 and 22 make 1558 in 12 bits; shifting out the 4 spare bits gives 97, 'a'.
    if (bits >= 8) {
      bits -= 8;
      out += char((acc >> bits) & 0xFF);
    }
  }
  return out;
}

std::string hashPassword(std::string_view password) {
  char salt[CRYPT_GENSALT_OUTPUT_SIZE];
  // With no random bytes passed in, libcrypt draws the salt from the system; count 0 selects the
  // default cost.
  if (!crypt_gensalt_rn("$y$", 0, nullptr, 0, salt, sizeof salt)) return {};
  auto data = std::make_unique<crypt_data>();
  std::string pw(password);
  const char* h = crypt_r(pw.c_str(), salt, data.get());
  if (!h || h[0] == '*') return {};
  return h;
}

bool checkPassword(std::string_view password, const std::string& hash) {
  if (hash.empty() || hash[0] == '*') return false;
  auto data = std::make_unique<crypt_data>();
  std::string pw(password);
  // The stored hash doubles as the setting: crypt_r takes method, cost and salt from its start.
  const char* h = crypt_r(pw.c_str(), hash.c_str(), data.get());
  if (!h || h[0] == '*') return false;
  std::string_view got(h);
  if (got.size() != hash.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < got.size(); ++i) diff |= (unsigned char)(got[i] ^ hash[i]);
  return diff == 0;
}

bool UserFile::load(const std::string& path) {
  std::unordered_map<std::string, std::string> next;
  std::ifstream in(path);
  bool ok = bool(in);
  std::string line;
  while (std::getline(in, line)) {
    std::string_view l = http::trim(line);
    if (l.empty() || l[0] == '#') continue;
    size_t colon = l.find(':');
    if (colon == std::string_view::npos || colon == 0) continue;
    next[std::string(l.substr(0, colon))] = std::string(l.substr(colon + 1));
  }
  // Parsing is done before the lock, so verify waits only for the swap. An unreadable file still
  // swaps in an empty table.
  std::lock_guard lock(mutex_);
  hashes_ = std::move(next);
  return ok;
}

bool UserFile::empty() const {
  std::lock_guard lock(mutex_);
  return hashes_.empty();
}

std::optional<std::string> UserFile::verify(std::string_view authorization) const {
  std::string_view a = http::trim(authorization);
  if (a.size() < 6 || http::toLower(a.substr(0, 6)) != "basic ") return std::nullopt;
  std::string decoded = base64Decode(http::trim(a.substr(6)));
  size_t colon = decoded.find(':');
  if (colon == std::string::npos || colon == 0) return std::nullopt;
  std::string user = decoded.substr(0, colon);
  std::string hash;
  {
    // The hash is copied out so that the slow crypt_r call runs without the lock.
    std::lock_guard lock(mutex_);
    auto it = hashes_.find(user);
    if (it == hashes_.end()) return std::nullopt;
    hash = it->second;
  }
  if (!checkPassword(std::string_view(decoded).substr(colon + 1), hash)) return std::nullopt;
  return user;
}

}  // namespace connector
