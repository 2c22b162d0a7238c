/*
 * Builds raw HTTP requests and picks the session cookie and form token out of the replies by
 * pattern; the log-in chains a GET for a first cookie with a POST that carries it.
 */
#include "tests/spine/member_session.h"

#include <regex>

namespace spine_test {

std::string sessionCookie(const HttpReply& reply, const std::string& name) {
  std::smatch m;
  // The name enters the pattern unescaped, and the value ends at the first character that is no
  // letter or digit: "DRAV=ab12; path=/" gives ab12.
  const std::regex cookie("Set-Cookie: " + name + "=([0-9A-Za-z]+)", std::regex::icase);
  return std::regex_search(reply.head, m, cookie) ? m[1].str() : std::string();
}

HttpReply requestInSession(int port, const std::string& method, const std::string& target,
                           const std::string& cookie, const std::string& form) {
  std::string raw = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
  if (!cookie.empty())
    raw += std::string("Cookie: ") + (cookie.find('=') == std::string::npos ? "DRAV=" : "") +
           cookie + "\r\n";
  if (method == "POST")
    raw += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
           std::to_string(form.size()) + "\r\n";
  // The form is appended whatever the method, but only a POST declares its length.
  return sendRaw(port, raw + "\r\n" + form);
}

MemberLogIn logInToMemberList(int port, const std::string& credentials) {
  MemberLogIn in;
  in.firstCookie = sessionCookie(requestInSession(port, "GET", "/QueryMembers.drav", ""));
  in.list = requestInSession(port, "POST", "/QueryMembers.drav", in.firstCookie, credentials);
  // Stays empty when the log-in reply sets no cookie; firstCookie is not carried over.
  in.cookie = sessionCookie(in.list);
  std::smatch m;
  static const std::regex token("name=\"vxFormToken\" value=\"([0-9A-Za-z]+)\"");
  if (std::regex_search(in.list.body, m, token)) in.token = "&vxFormToken=" + m[1].str();
  return in;
}

}  // namespace spine_test
