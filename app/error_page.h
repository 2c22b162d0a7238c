// RostaviaApp's message page: the site's stylesheet and top bar, the heading and the message,
// and a way back to the member list.
#pragma once

#include <string>
#include <string_view>

namespace app {

// heading is text (encoded here); bodyHtml is markup the caller made safe. With refreshSeconds
// above 0 the browser asks for refreshUrl (encoded here) after that many seconds.
std::string messagePageHtml(std::string_view heading, std::string_view bodyHtml,
                            int refreshSeconds = 0, std::string_view refreshUrl = {});

}  // namespace app
