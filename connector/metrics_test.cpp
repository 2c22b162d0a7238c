// The front's counters: bounded route labels, counts by status, the histogram's buckets.
#include "connector/metrics.h"

#include <gtest/gtest.h>

namespace connector {
namespace {

std::string page(const Metrics& m) {
  std::string out;
  m.write(out);
  return out;
}

TEST(Metrics, CountsByRouteAndStatusIntoCumulativeBuckets) {
  Metrics m;
  size_t list = m.route("QueryMembers.drav");
  m.count(list, 200, 0.0005);
  m.count(list, 200, 0.3);
  m.count(m.route("querymembers.drav"), 404, 20);  // the same route, in any case
  m.count(list, 999, 0.01);                        // no real status: counted apart
  std::string text = page(m);
  EXPECT_NE(text.find("varnex_http_requests_total{route=\"querymembers.drav\",status=\"200\"} 2\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("{route=\"querymembers.drav\",status=\"404\"} 1\n"), std::string::npos);
  EXPECT_NE(text.find("{route=\"querymembers.drav\",status=\"other\"} 1\n"), std::string::npos);
  EXPECT_NE(text.find("_bucket{le=\"0.001\"} 1\n"), std::string::npos) << text;
  EXPECT_NE(text.find("_bucket{le=\"0.5\"} 3\n"), std::string::npos);
  EXPECT_NE(text.find("_bucket{le=\"10\"} 3\n"), std::string::npos);
  EXPECT_NE(text.find("_bucket{le=\"+Inf\"} 4\n"), std::string::npos);
  EXPECT_NE(text.find("varnex_http_request_duration_seconds_count 4\n"), std::string::npos);
}

TEST(Metrics, RouteNamesFromClientsCannotBreakOrGrowThePage) {
  Metrics m;
  size_t odd = m.route("a\"b}\n{c=\\d");
  m.count(odd, 200, 0);
  EXPECT_NE(page(m).find("route=\"a_b___c__d\""), std::string::npos) << page(m);
  for (int i = 0; i < 500; ++i) m.count(m.route("page" + std::to_string(i) + ".drav"), 200, 0);
  std::string text = page(m);
  EXPECT_EQ(text.find("page499.drav"), std::string::npos);
  // What did not fit is counted as "other", so no request goes uncounted.
  EXPECT_NE(text.find("route=\"other\""), std::string::npos);
  EXPECT_NE(text.find("varnex_http_request_duration_seconds_count 501\n"), std::string::npos);
}

}  // namespace
}  // namespace connector
