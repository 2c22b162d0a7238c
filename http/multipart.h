// Multipart form data as the request object reads it: fields and files found by their name in
// the raw body, their bytes returned unchanged.
#pragma once

#include <string>
#include <string_view>

namespace http {

// The text after "boundary=" (found without regard to case) in a content type; empty if absent.
std::string multipartBoundary(std::string_view contentType);

// The value of a plain field: the part whose disposition holds NAME="key" (without regard to
// case) and whose closing quote is followed at once by CR LF CR LF; the value runs up to the
// next CR LF "--" boundary. A part with further header lines, a missing name, or a part that is
// not closed by its boundary gives empty text.
std::string multipartField(std::string_view body, std::string_view boundary, std::string_view key);

// The bytes of an uploaded file: from the part holding NAME="key", the bytes between the first
// CR LF CR LF and the next CR LF "--" boundary. fileName receives the part's FileName="..." reduced
// to the bare name (no drive or directory). Empty when the part is missing or not closed.
std::string multipartFile(std::string_view body, std::string_view boundary, std::string_view key,
                          std::string* fileName);

}  // namespace http
