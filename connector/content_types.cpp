// The table of static content types.
#include "connector/content_types.h"

#include "http/url_coding.h"

namespace connector {

// Lower-cases the extension and looks for an exact match in a fixed table, so "HTML" finds the
// "html" row and gives text/html.
std::string_view contentTypeFor(std::string_view extension) {
  struct Entry {
    std::string_view ext, type;
  };
  // Keys must be lower case, since they are compared with the lowered extension. The types are
  // string literals, so the returned view stays valid after the call.
  static constexpr Entry kTypes[] = {
      {"htm", "text/html"},
      {"html", "text/html"},
      {"css", "text/css"},
      {"js", "text/javascript"},
      {"mjs", "text/javascript"},
      {"json", "application/json"},
      {"txt", "text/plain"},
      {"xml", "text/xml"},
      {"xsl", "text/xml"},
      {"wsdl", "text/xml"},
      {"csv", "text/csv"},
      {"gif", "image/gif"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"ico", "image/x-icon"},
      {"svg", "image/svg+xml"},
      {"webp", "image/webp"},
      {"bmp", "image/bmp"},
      {"pdf", "application/pdf"},
      {"ps", "application/postscript"},
      {"xls", "application/vnd.ms-excel"},
      {"zip", "application/zip"},
      {"gz", "application/gzip"},
      {"woff", "font/woff"},
      {"woff2", "font/woff2"},
      {"ttf", "font/ttf"},
      {"wav", "audio/wav"},
      {"mp3", "audio/mpeg"},
      {"mp4", "video/mp4"},
      {"wasm", "application/wasm"},
  };
  std::string e = http::toLower(extension);
  // The comparison covers the whole key: ".css" with its dot matches no row, and neither does an
  // empty extension.
  for (const Entry& t : kTypes)
    if (t.ext == e) return t.type;
  return {};
}

}  // namespace connector
