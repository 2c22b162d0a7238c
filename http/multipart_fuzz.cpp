// libFuzzer target: multipart bodies. The first line is the content type, the rest the body;
// whatever a field or file yields must be bytes of the body.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "http/multipart.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  size_t nl = input.find('\n');
  std::string contentType = nl == std::string::npos ? input : input.substr(0, nl);
  std::string body = nl == std::string::npos ? std::string() : input.substr(nl + 1);
  std::string boundary = http::multipartBoundary(contentType);
  for (const char* key : {"a", "file", "upload", "x", ""}) {
    std::string field = http::multipartField(body, boundary, key);
    std::string name;
    std::string file = http::multipartFile(body, boundary, key, &name);
    if (!field.empty() && body.find(field) == std::string::npos) std::abort();
    if (!file.empty() && body.find(file) == std::string::npos) std::abort();
    if (name.find_first_of("/\\:") != std::string::npos) std::abort();
  }
  return 0;
}
