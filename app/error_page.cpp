// RostaviaApp's message page in the look of its other pages.
#include "app/error_page.h"

#include "host/core/text.h"

namespace app {

// Builds the whole page as one string. The heading is encoded here and used for both the title and
// the h1, but bodyHtml is inserted as it stands, so the caller must encode any text in it, as
// ErrorHandler does with the error message.
std::string messagePageHtml(std::string_view heading, std::string_view bodyHtml, int refreshSeconds,
                            std::string_view refreshUrl) {
  const std::string title = host::htmlEncoded(std::string(heading));
  std::string page =
      "<!DOCTYPE html>\r\n<html lang=\"en\">\r\n<head>\r\n<meta charset=\"utf-8\">\r\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\r\n<title>" +
      title + " · RostaviaApp</title>\r\n";
  // Zero or a negative number leaves the refresh out, and refreshUrl is then ignored. With 5 and
  // "Home.drav" the content reads "5; URL=Home.drav".
  if (refreshSeconds > 0)
    page += "<META HTTP-EQUIV=\"Refresh\" CONTENT=\"" + std::to_string(refreshSeconds) +
            "; URL=" + host::htmlEncoded(std::string(refreshUrl)) + "\">\r\n";
  page +=
      "<link rel=\"stylesheet\" href=\"/css/rostavia.css\">\r\n"
      "</head>\r\n<body class=\"page-message\">\r\n<header class=\"topbar\">\r\n"
      "  <a class=\"brand\" href=\"QueryMembers.drav\"><span class=\"brand-mark\" "
      "aria-hidden=\"true\">R</span><span>RostaviaApp</span></a>\r\n</header>\r\n"
      "<main class=\"content\">\r\n  <section class=\"card message\">\r\n  <h1>" +
      title + "</h1>\r\n  <div class=\"message-text\">\r\n";
  page += bodyHtml;
  page +=
      "\r\n  </div>\r\n  <p class=\"actions\"><a class=\"button\" href=\"QueryMembers.drav\">Back "
      "to the member list</a></p>\r\n  </section>\r\n</main>\r\n</body>\r\n</html>\r\n";
  return page;
}

}  // namespace app
