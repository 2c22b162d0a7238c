// Mail message rendering.
#include "host/net/mail_message.h"

#include <ctime>

#include "host/core/text.h"
#include "host/sys/path.h"
#include "host/sys/unique_name.h"

namespace host::net {
namespace {

// Renders a mail message as one string of headers and body. renderMessage emits the headers in a
// fixed order, then either the body alone or a multipart with one attachment. Header values taken
// from the message pass through oneLine, which drops CR and LF so that a value cannot run on into
// a new header line; the body passes through crlf instead.
std::string oneLine(std::string_view s) {
  std::string out;
  for (char c : s)
    if (c != '\r' && c != '\n') out += c;
  return out;
}

bool isAscii(std::string_view s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

// Non-ASCII text becomes one encoded word: Grüß in UTF-8 gives =?UTF-8?B?R3LDvMOf?=. Wrapping
// stays off because a line break would split the word.
std::string encodeWord(std::string_view s) {
  std::string clean = oneLine(s);
  if (isAscii(clean)) return clean;
  return "=?UTF-8?B?" + base64Encode(clean, false) + "?=";
}

std::string joinAddresses(const std::vector<std::string>& list) {
  std::string out;
  for (const auto& a : list) {
    if (!out.empty()) out += ", ";
    out += oneLine(a);
  }
  return out;
}

std::string dateHeader() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S %z", &tm);
  return buf;
}

// Lines of exactly CR LF, as SMTP wants them.
std::string crlf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 40);
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r') {
      out += "\r\n";
      // Skipping the LF of a CR LF pair keeps it one break; a lone CR also counts as one.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      out += "\r\n";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::vector<std::string> splitAddressList(std::string_view list) {
  std::vector<std::string> out;
  size_t start = 0;
  // Running one step past the last character flushes the final part. Empty parts are dropped, so
  // "a; b,," gives a and b.
  for (size_t i = 0; i <= list.size(); ++i) {
    if (i == list.size() || list[i] == ',' || list[i] == ';') {
      std::string_view part = trim(list.substr(start, i - start));
      if (!part.empty()) out.emplace_back(oneLine(part));
      start = i + 1;
    }
  }
  return out;
}

// Each 3 bytes form a 24-bit number read as four 6-bit indexes. A missing byte shows as =, so Ma
// becomes TWE=.
std::string base64Encode(std::string_view data, bool wrapLines) {
  static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t line = 0;
  for (size_t i = 0; i < data.size(); i += 3) {
    unsigned n = unsigned(static_cast<unsigned char>(data[i])) << 16;
    if (i + 1 < data.size()) n |= unsigned(static_cast<unsigned char>(data[i + 1])) << 8;
    if (i + 2 < data.size()) n |= unsigned(static_cast<unsigned char>(data[i + 2]));
    out += kChars[(n >> 18) & 63];
    out += kChars[(n >> 12) & 63];
    out += i + 1 < data.size() ? kChars[(n >> 6) & 63] : '=';
    out += i + 2 < data.size() ? kChars[n & 63] : '=';
    line += 4;
    // 76 characters are 19 groups, or 57 input bytes.
    if (wrapLines && line >= 76) {
      out += "\r\n";
      line = 0;
    }
  }
  // Just a started line still needs its break, so 57 bytes end with one CR LF, not two.
  if (wrapLines && line > 0) out += "\r\n";
  return out;
}

// A null attachmentData selects the single-part form, while an empty string still makes an
// attachment. attachmentPath supplies just the file name; the caller brings the data.
std::string renderMessage(const MailMessage& m, const std::string* attachmentData) {
  std::string h;
  std::string from = "<" + oneLine(m.senderAddress) + ">";
  if (!m.senderName.empty()) {
    std::string name = encodeWord(m.senderName);
    if (isAscii(name)) {
      std::string quoted;
      for (char c : name)
        if (c != '"' && c != '\\') quoted += c;
      name = "\"" + quoted + "\"";
    }
    from = name + " " + from;
  }
  h += "From: " + from + "\r\n";
  if (!m.to.empty()) h += "To: " + joinAddresses(m.to) + "\r\n";
  if (!m.cc.empty()) h += "Cc: " + joinAddresses(m.cc) + "\r\n";
  h += "Subject: " + encodeWord(m.subject) + "\r\n";
  h += "Date: " + dateHeader() + "\r\n";
  // Without an @, npos + 1 wraps to 0 and the whole address serves as the domain; an address
  // ending in @ leaves it empty, hence localhost.
  std::string domain = m.senderAddress.substr(m.senderAddress.find('@') + 1);
  h += "Message-ID: <" + sys::randomId(18) + "@" + oneLine(domain.empty() ? "localhost" : domain) +
       ">\r\n";
  h += "MIME-Version: 1.0\r\n";
  std::string type = oneLine(m.contentType.empty() ? "text/plain" : m.contentType);
  if (type.find("charset") == std::string::npos) type += "; charset=UTF-8";
  if (!attachmentData) {
    h += "Content-Type: " + type + "\r\n";
    h += "Content-Transfer-Encoding: 8bit\r\n\r\n";
    return h + crlf(m.body);
  }
  std::string boundary = "=_varnex_" + sys::randomId(24);
  h += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
  h += "--" + boundary + "\r\n";
  h += "Content-Type: " + type + "\r\nContent-Transfer-Encoding: 8bit\r\n\r\n";
  // The added CR LF lets the next delimiter start its own line even when the body has no final
  // break.
  h += crlf(m.body) + "\r\n";
  std::string name = oneLine(sys::justFileName(m.attachmentPath));
  std::string safeName;
  for (char c : name)
    if (c != '"' && c != '\\') safeName += c;
  h += "--" + boundary + "\r\n";
  h += "Content-Type: application/octet-stream; name=\"" + safeName + "\"\r\n";
  h += "Content-Transfer-Encoding: base64\r\n";
  h += "Content-Disposition: attachment; filename=\"" + safeName + "\"\r\n\r\n";
  // Wrapped output ends in CR LF, so the closing delimiter also starts a line.
  h += base64Encode(*attachmentData, true);
  h += "--" + boundary + "--\r\n";
  return h;
}

}  // namespace host::net
