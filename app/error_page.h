// RostaviaApp's message page: the site's stylesheet and top bar, the heading and the message,
// and a way back to the member list.
#pragma once

#include <string>
#include <string_view>

namespace app {

// heading is text (encoded here); bodyHtml is markup the caller made safe.
std::string messagePageHtml(std::string_view heading, std::string_view bodyHtml);

}  // namespace app
