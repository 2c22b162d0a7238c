// Where a request comes from, as the browser tells it: the checks that keep other sites from
// making a visitor's browser change state here.
#pragma once

#include <string>
#include <string_view>

#include "http/request.h"

namespace http {

// Whether the request asks for a change by its method: everything but GET, HEAD and OPTIONS.
// A call that names no method is not an HTTP request (a direct call of the server) and asks
// for nothing either way: neither this nor readOnlyMethod holds for it.
bool changesState(const qxRequest& request);
// Whether the method is GET, HEAD or OPTIONS: a link or a page load, which must change nothing.
bool readOnlyMethod(const qxRequest& request);

// Whether the browser names a page of another site as the request's source: the Origin header
// (or the Referer when there is no Origin) names a host and port other than the request's Host.
// An opaque origin ("null") counts as another site; a request naming no source (clients that
// are not browsers) does not.
bool comesFromAnotherSite(const qxRequest& request);

// "host:port" of an absolute URL in lower case with the scheme's default port left out; empty
// when the text is not an absolute URL with a host.
std::string urlAuthority(std::string_view url);

}  // namespace http
