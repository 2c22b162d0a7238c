// http::Request: the variable lookup and the parts taken apart on first use.
#include "http/http_request.h"

#include "http/url_coding.h"

namespace http {
namespace {

// Compares two names letter by letter, folding only a-z to upper case. A "+" is read as a space in
// wanted but not in name, so wanted "Output+File" matches the stored "Output File".
bool sameName(std::string_view wanted, std::string_view name) {
  if (wanted.size() != name.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    char a = wanted[i] == '+' ? ' ' : wanted[i];
    char b = name[i];
    if (a >= 'a' && a <= 'z') a = char(a - 32);
    if (b >= 'a' && b <= 'z') b = char(b - 32);
    if (a != b) return false;
  }
  return true;
}

// name=value pairs separated by sep, both URL-decoded; a pair without "=" is skipped.
std::vector<NameValue> splitPairs(std::string_view text, char sep, bool decode) {
  std::vector<NameValue> pairs;
  size_t pos = 0;
  // Empty text never enters the loop and gives an empty list. An empty piece, as between two
  // separators, has no "=" and is skipped below.
  while (pos < text.size()) {
    size_t end = text.find(sep, pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view pair = text.substr(pos, end - pos);
    pos = end + 1;
    // Cookies are commonly separated by "; ", so the spaces around a pair are dropped: "theme=dark
    // ;XDRAV=2" yields "dark" and "XDRAV".
    if (sep == ';') pair = trim(pair);
    // Only the first "=" separates name from value; later ones belong to the value. Splitting
    // comes before decoding, so an encoded "%26" or "%3D" cannot act as a separator.
    size_t eq = pair.find('=');
    if (eq == std::string_view::npos) continue;
    if (decode)
      pairs.emplace_back(urlDecode(pair.substr(0, eq)), urlDecode(pair.substr(eq + 1)));
    else
      pairs.emplace_back(std::string(trim(pair.substr(0, eq))), std::string(pair.substr(eq + 1)));
  }
  return pairs;
}

// The value of key="..." in a part's header lines; empty when absent.
std::string quotedParameter(std::string_view head, std::string_view key) {
  size_t at = 0;
  std::string needle = std::string(key) + "=\"";
  while ((at = findNoCase(head, needle, at)) != std::string_view::npos) {
    // "name" must not match inside "filename".
    if (at == 0 || head[at - 1] == ' ' || head[at - 1] == ';') {
      size_t start = at + needle.size();
      size_t quote = head.find('"', start);
      if (quote == std::string_view::npos) return {};
      return std::string(head.substr(start, quote - start));
    }
    at += needle.size();
  }
  return {};
}

// Walks the body from delimiter to delimiter and keeps the parts that have a non-empty filename.
// Parts completed before a malformed one are still returned.
std::vector<Upload> multipartUploads(std::string_view body, std::string_view boundary) {
  std::vector<Upload> files;
  if (boundary.empty()) return files;
  const std::string delimiter = "--" + std::string(boundary);
  size_t at = body.find(delimiter);
  while (at != std::string_view::npos) {
    size_t headStart = at + delimiter.size();
    if (body.substr(headStart, 2) == "--") break;  // the closing delimiter
    size_t headEnd = body.find("\r\n\r\n", headStart);
    if (headEnd == std::string_view::npos) break;
    size_t dataStart = headEnd + 4;
    // The data ends before the CR LF that precedes the delimiter; that line break belongs to the
    // boundary, not to the file.
    size_t next = body.find("\r\n" + delimiter, dataStart);
    if (next == std::string_view::npos) break;  // a part not closed by its boundary
    std::string_view head = body.substr(headStart, headEnd - headStart);
    std::string fileName = quotedParameter(head, "filename");
    if (!fileName.empty()) {
      // Some clients send a full path: "C:\docs\a.txt" is cut after its last separator to "a.txt".
      size_t cut = fileName.find_last_of("\\/:");
      if (cut != std::string::npos) fileName.erase(0, cut + 1);
      files.push_back({quotedParameter(head, "name"), std::move(fileName),
                       std::string(body.substr(dataStart, next - dataStart))});
    }
    // next stands on the CR LF, so two bytes further is the delimiter itself, which opens the
    // following part or closes the body.
    at = next + 2;
  }
  return files;
}

}  // namespace

// The returned view points into variables, so it must not be used after that list is changed.
std::string_view Request::variable(std::string_view name) const {
  for (const auto& [n, v] : variables)
    if (sameName(name, n)) return v;
  return {};
}

// "User-Agent" becomes "HTTP_User_Agent"; the case-blind lookup then finds HTTP_USER_AGENT.
std::string_view Request::header(std::string_view name) const {
  std::string key = "HTTP_";
  for (char c : name) key += c == '-' ? '_' : c;
  return variable(key);
}

// The list is built on the first call and kept. Changing variables afterwards does not change it,
// and the same holds for the other cached parts below.
const std::vector<std::string>& Request::params() const {
  if (!parts_.params) {
    std::vector<std::string> list;
    std::string text(query());
    // An empty query must give no parameters; the loop below would add one empty text. A trailing
    // "~", by contrast, does give a last empty parameter.
    if (!text.empty()) {
      for (char& c : text)
        if (c == '+') c = ' ';
      size_t start = 0;
      while (true) {
        size_t tilde = text.find('~', start);
        list.push_back(
            text.substr(start, tilde == std::string::npos ? std::string::npos : tilde - start));
        if (tilde == std::string::npos) break;
        start = tilde + 1;
      }
    }
    parts_.params = std::move(list);
  }
  return *parts_.params;
}

const std::vector<NameValue>& Request::named() const {
  if (!parts_.named) parts_.named = splitPairs(query(), '&', true);
  return *parts_.named;
}

const std::vector<NameValue>& Request::form() const {
  if (!parts_.form) {
    // A multipart body is not made of "&" pairs; splitting it would turn file bytes into fields.
    // uploads() handles it instead.
    bool multipart = findNoCase(variable("CONTENT_TYPE"), "multipart/") != std::string_view::npos;
    parts_.form = hasForm && !multipart ? splitPairs(body, '&', true) : std::vector<NameValue>{};
  }
  return *parts_.form;
}

const std::vector<NameValue>& Request::cookies() const {
  if (!parts_.cookies) parts_.cookies = splitPairs(variable("HTTP_COOKIE"), ';', false);
  return *parts_.cookies;
}

const std::vector<Upload>& Request::uploads() const {
  if (!parts_.uploads) {
    std::string_view type = variable("CONTENT_TYPE");
    size_t at = findNoCase(type, "boundary=");
    // 9 is the length of "boundary=".
    std::string_view boundary =
        at == std::string_view::npos ? std::string_view() : type.substr(at + 9);
    if (size_t semi = boundary.find(';'); semi != std::string_view::npos)
      boundary = boundary.substr(0, semi);
    // The size check matters for a boundary of one lone quote: it is both front and back, and
    // size() - 2 would wrap around.
    if (boundary.size() >= 2 && boundary.front() == '"' && boundary.back() == '"')
      boundary = boundary.substr(1, boundary.size() - 2);
    parts_.uploads = hasForm ? multipartUploads(body, boundary) : std::vector<Upload>{};
  }
  return *parts_.uploads;
}

// Equal length plus a match at position 0 means the whole name matches. The pointer refers into
// list and lives only as long as that element does.
const std::string* Request::find(const std::vector<NameValue>& list, std::string_view name) {
  for (const auto& [n, v] : list)
    if (n.size() == name.size() && findNoCase(n, name) == 0) return &v;
  return nullptr;
}

}  // namespace http
