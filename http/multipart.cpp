// Multipart form data: fields and files by name, byte for byte.
#include "http/multipart.h"

#include "http/url_coding.h"

namespace http {
namespace {

constexpr std::string_view kBlankLine = "\r\n\r\n";

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Position just past NAME="key" in the body, or npos. A match inside FILENAME="..." is not a
// field name: it would let a file called like a field shadow that field.
size_t findNamedPart(std::string_view body, std::string_view key) {
  std::string needle = "NAME=\"";
  needle += key;
  needle += '"';
  size_t at = 0;
  while ((at = findNoCase(body, needle, at)) != std::string_view::npos) {
    if (at == 0 || !isLetter(body[at - 1])) return at + needle.size();
    at += 1;
  }
  return std::string_view::npos;
}

// The bytes from start up to the next CR LF "--" boundary; nullopt-like npos when not closed.
size_t partEnd(std::string_view body, std::string_view boundary, size_t start) {
  std::string closing = "\r\n--";
  closing += boundary;
  return body.find(closing, start);
}

std::string bareFileName(std::string_view path) {
  size_t cut = path.find_last_of("\\/:");
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

}  // namespace

std::string multipartBoundary(std::string_view contentType) {
  constexpr std::string_view kKey = "boundary=";
  size_t at = findNoCase(contentType, kKey);
  if (at == std::string_view::npos) return {};
  return std::string(contentType.substr(at + kKey.size()));
}

std::string multipartField(std::string_view body, std::string_view boundary, std::string_view key) {
  if (key.empty()) return {};
  size_t after = findNamedPart(body, key);
  if (after == std::string_view::npos) return {};
  if (body.substr(after, kBlankLine.size()) != kBlankLine) return {};
  size_t start = after + kBlankLine.size();
  size_t end = partEnd(body, boundary, start);
  if (end == std::string_view::npos) return {};
  return std::string(body.substr(start, end - start));
}

std::string multipartFile(std::string_view body, std::string_view boundary, std::string_view key,
                          std::string* fileName) {
  if (fileName) fileName->clear();
  if (key.empty()) return {};
  size_t after = findNamedPart(body, key);
  if (after == std::string_view::npos) return {};
  size_t headEnd = body.find(kBlankLine, after);
  if (headEnd == std::string_view::npos) return {};
  if (fileName) {
    constexpr std::string_view kFileKey = "FileName=\"";
    // The file name comes from this part's own header lines only.
    size_t partStart = body.rfind("\r\n--", after);
    size_t from = partStart == std::string_view::npos ? 0 : partStart;
    size_t f = findNoCase(body.substr(0, headEnd), kFileKey, from);
    if (f != std::string_view::npos) {
      size_t s = f + kFileKey.size();
      size_t q = body.find('"', s);
      if (q != std::string_view::npos && q <= headEnd)
        *fileName = bareFileName(body.substr(s, q - s));
    }
  }
  size_t start = headEnd + kBlankLine.size();
  size_t end = partEnd(body, boundary, start);
  if (end == std::string_view::npos) return {};
  return std::string(body.substr(start, end - start));
}

}  // namespace http
