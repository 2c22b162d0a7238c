// The text of a standard page with the default header. Temporary: see standard_page.h.
#include "server/standard_page.h"

namespace server {

// Builds the whole reply in one string: status line and content type, the blank line that ends the
// HTTP header, then the page. The header text appears twice, in the title and in the black bar.
// Both arguments go in unencoded, so callers pass finished markup.
std::string standardPageText(std::string_view header, std::string_view body) {
  std::string h(header), b(body);
  std::string out = "HTTP/1.1 200 OK\r\nContent-type: text/html\r\n\r\n";
  out += "<head>\r\n<title>" + h +
         "</title>\r\n\r\n</head>\r\n"
         "<html><body color=\"#FFFFFF\" style=\"font:normal normal x-small Verdana\">\r\n";
  out +=
      "<table border=\"0\" cellpadding=\"5\" width=\"100%\">\r\n"
      "  <tr><td align=\"center\" colspan=\"2\" bgcolor=\"#000000\">\r\n"
      "  <font color=\"#FFFFFF\" size=\"4\" face=\"Verdana\"><b>\r\n" +
      h +
      "</b></font>\r\n  </td></tr>\r\n  <tr><td><br><p>\r\n  <font face=\"Verdana\" size=2>\r\n" +
      b + "</font>\r\n  </td></tr>\r\n</Table>";
  out += "\r\n<p></BODY>\r\n</HTML>\r\n";
  return out;
}

}  // namespace server
