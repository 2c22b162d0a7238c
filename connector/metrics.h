// The front's figures for the metrics page: every answered request by route and status, how
// long answers took, and gauges read when the page is asked for. The front sees every request
// of every mode, so its counts survive the servers behind it (a recycled worker loses none).
//
// Counting is lock-free on the request path: the counts are atomics in fixed tables. Route
// names come from requests, so at most kMaxRoutes distinct ones are kept; later ones count as
// "other", and the page's size stays bounded whatever clients send.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace connector {

class Metrics {
 public:
  static constexpr size_t kMaxRoutes = 64;
  static constexpr int kLowestStatus = 100, kHighestStatus = 599;
  // Upper bounds of the latency buckets, in seconds (the last, +Inf, is implied).
  static constexpr std::array<double, 13> kLatencyBuckets = {
      0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 5, 10};

  Metrics();

  // The route's index (the name is cleaned to a label value first); kOtherRoute once the table
  // is full.
  size_t route(std::string_view name);
  // The front's own routes, at fixed places.
  static constexpr size_t kOtherRoute = 0;
  static constexpr size_t kNoRoute = 1;  // refused before it was routed
  static constexpr size_t kStaticRoute = 2;
  static constexpr size_t kHealthRoute = 3;
  static constexpr size_t kMetricsRoute = 4;
  static constexpr size_t kMaintenanceRoute = 5;

  // One request answered with status after seconds.
  void count(size_t route, int status, double seconds);

  // The counters and the histogram in the text exposition format.
  void write(std::string& out) const;

  // Appends one metric family (HELP and TYPE lines, then its value) to a page.
  static void writeGauge(std::string& out, std::string_view name, std::string_view help,
                         double value) {
    writeFamily(out, name, help, "gauge", value);
  }
  static void writeCounter(std::string& out, std::string_view name, std::string_view help,
                           double value) {
    writeFamily(out, name, help, "counter", value);
  }

 private:
  static void writeFamily(std::string& out, std::string_view name, std::string_view help,
                          std::string_view type, double value);
  static constexpr size_t kStatusSlots = kHighestStatus - kLowestStatus + 2;  // + out of range
  struct RouteCounts {
    std::array<std::atomic<uint64_t>, kStatusSlots> byStatus{};
  };
  std::array<std::string, kMaxRoutes> names_;
  std::atomic<size_t> routes_{0};
  std::mutex interning_;
  std::unique_ptr<std::array<RouteCounts, kMaxRoutes>> counts_;
  std::array<std::atomic<uint64_t>, kLatencyBuckets.size() + 1> buckets_{};
  std::atomic<uint64_t> latencyMicros_{0};
};

}  // namespace connector
