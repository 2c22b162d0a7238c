// A client's session with RostaviaApp's member pages: the session cookie a reply sets, requests
// that carry it, and the log-in through the list page with its form token.
#pragma once

#include <string>

#include "tests/spine/child_process.h"

namespace spine_test {

// The value of the cookie name (the application's session cookie, DRAV, unless told) that a
// reply sets, or empty.
std::string sessionCookie(const HttpReply& reply, const std::string& name = "DRAV");

// A request on a connection of its own, with the cookie when there is one (a bare value is the
// application's session cookie; name=value is any other); a POST carries form (URL-encoded) as
// its body.
HttpReply requestInSession(int port, const std::string& method, const std::string& target,
                           const std::string& cookie, const std::string& form = {});

struct MemberLogIn {
  std::string firstCookie;  // the session the list page gave before the log-in
  HttpReply list;           // the list page the log-in answers with
  std::string cookie;       // the session minted at log-in
  std::string token;        // "&vxFormToken=..." to append to a form, or empty
};
// Asks for the member list, then posts the log-in form (credentials URL-encoded, as
// "txtuserid=...&txtpwd=...") to it.
MemberLogIn logInToMemberList(int port, const std::string& credentials);

}  // namespace spine_test
