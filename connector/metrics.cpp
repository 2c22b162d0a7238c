// The front's counters and their text form.
#include "connector/metrics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace connector {
namespace {

// A label value of letters, digits, '.', '_' and '-' only, lower case, at most 48 characters:
// nothing a client sends can break the page's syntax.
std::string labelValue(std::string_view name) {
  std::string out;
  // The name is cut first, then each byte yields one character, so the result stays within 48.
  // "Sales/Q1" becomes "sales_q1".
  for (char c : name.substr(0, 48)) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    bool plain = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
    out += plain ? c : '_';
  }
  return out.empty() ? std::string("_") : out;
}

// Whole numbers below 1e15 are printed in full, since %.6g would turn 1234567 into 1.23457e+06.
// Others keep six significant digits: 0.0025 stays 0.0025.
void appendNumber(std::string& out, double value) {
  char buf[32];
  if (value == std::floor(value) && std::fabs(value) < 1e15)
    std::snprintf(buf, sizeof buf, "%.0f", value);
  else
    std::snprintf(buf, sizeof buf, "%.6g", value);
  out += buf;
}

void writeHeader(std::string& out, std::string_view name, std::string_view help,
                 std::string_view type) {
  out.append("# HELP ").append(name).append(1, ' ').append(help).append(1, '\n');
  out.append("# TYPE ").append(name).append(1, ' ').append(type).append(1, '\n');
}

}  // namespace

// The table is held on the heap because it is large: 64 routes of 501 slots, 8 bytes each, come to
// about 256 kB.
Metrics::Metrics() : counts_(std::make_unique<std::array<RouteCounts, kMaxRoutes>>()) {
  // In the order of the k...Route indices; "other" takes the routes past the table's size.
  for (const char* name : {"other", "none", "static", "_health", "_metrics", "_maintain"})
    route(name);
}

// Names are compared after cleaning, so "A/B" and "a_b" share an index. The first search needs no
// lock: entries below routes_ do not change any more, and the acquire load makes their text
// visible.
size_t Metrics::route(std::string_view name) {
  const std::string label = labelValue(name);
  size_t known = routes_.load(std::memory_order_acquire);
  for (size_t i = 0; i < known; ++i)
    if (names_[i] == label) return i;
  std::lock_guard lock(interning_);
  known = routes_.load(std::memory_order_relaxed);
  // Searched again under the lock, as another thread may have added the same name since the first
  // look.
  for (size_t i = 0; i < known; ++i)
    if (names_[i] == label) return i;
  if (known == kMaxRoutes) return kOtherRoute;
  names_[known] = label;
  // The count is raised after the name is in place; the other way round, a reader without the lock
  // could see a half-written string.
  routes_.store(known + 1, std::memory_order_release);
  return known;
}

void Metrics::count(size_t route, int status, double seconds) {
  if (route >= kMaxRoutes) route = kOtherRoute;
  // 100 goes to slot 0 and 404 to slot 304; a status outside 100 to 599 goes to the last slot,
  // 500.
  size_t slot = status >= kLowestStatus && status <= kHighestStatus ? size_t(status - kLowestStatus)
                                                                    : kStatusSlots - 1;
  (*counts_)[route].byStatus[slot].fetch_add(1, std::memory_order_relaxed);
  // Finds the first bound that is not below the time: 0.003 and 0.005 both land in bucket 2 (up to
  // 0.005), while 12 passes all 13 bounds and lands in the +Inf bucket.
  size_t bucket = 0;
  while (bucket < kLatencyBuckets.size() && seconds > kLatencyBuckets[bucket]) ++bucket;
  buckets_[bucket].fetch_add(1, std::memory_order_relaxed);
  // Kept as whole microseconds, so 0.5 s adds 500000. A negative time is raised to 0, as
  // converting it to an unsigned integer would be undefined.
  latencyMicros_.fetch_add(uint64_t(std::max(0.0, seconds) * 1e6), std::memory_order_relaxed);
}

void Metrics::write(std::string& out) const {
  writeHeader(out, "varnex_http_requests_total", "Requests answered, by route and status.",
              "counter");
  const size_t known = routes_.load(std::memory_order_acquire);
  for (size_t r = 0; r < known; ++r) {
    const auto& counts = (*counts_)[r].byStatus;
    for (size_t s = 0; s < kStatusSlots; ++s) {
      uint64_t n = counts[s].load(std::memory_order_relaxed);
      // Pairs that did not occur are skipped, or each route would add 501 lines.
      if (n == 0) continue;
      std::string code = s == kStatusSlots - 1 ? "other" : std::to_string(kLowestStatus + int(s));
      out.append("varnex_http_requests_total{route=\"")
          .append(names_[r])
          .append("\",status=\"")
          .append(code)
          .append("\"} ");
      appendNumber(out, double(n));
      out += '\n';
    }
  }
  writeHeader(out, "varnex_http_request_duration_seconds",
              "Time from a request's headers to its answer.", "histogram");
  // Each request is stored in one bucket, but the format wants running totals: 2, 3, 1 are printed
  // as 2, 5, 6. The final total also serves as the count, so it agrees with the +Inf line even
  // while requests are being counted.
  uint64_t cumulative = 0;
  for (size_t b = 0; b <= kLatencyBuckets.size(); ++b) {
    cumulative += buckets_[b].load(std::memory_order_relaxed);
    out.append("varnex_http_request_duration_seconds_bucket{le=\"");
    if (b == kLatencyBuckets.size())
      out += "+Inf";
    else
      appendNumber(out, kLatencyBuckets[b]);
    out.append("\"} ");
    appendNumber(out, double(cumulative));
    out += '\n';
  }
  out.append("varnex_http_request_duration_seconds_sum ");
  appendNumber(out, double(latencyMicros_.load(std::memory_order_relaxed)) / 1e6);
  out.append("\nvarnex_http_request_duration_seconds_count ");
  appendNumber(out, double(cumulative));
  out += '\n';
}

// name and help go out unescaped, so callers must pass text without line breaks.
void Metrics::writeFamily(std::string& out, std::string_view name, std::string_view help,
                          std::string_view type, double value) {
  writeHeader(out, name, help, type);
  out.append(name).append(1, ' ');
  appendNumber(out, value);
  out += '\n';
}

}  // namespace connector
