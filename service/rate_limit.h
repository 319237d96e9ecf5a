#pragma once

// A rate per client: each address has a bucket of `burst` requests that refills at `perSecond`;
// a request finding it empty is refused (429) and told when to come back.

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>

namespace service {

class RateLimit {
 public:
  using Clock = std::chrono::steady_clock;

  RateLimit(double perSecond, unsigned burst) : perSecond_(perSecond), burst_(burst) {}

  // True when `client` may make a request at `now`; else false and `retrySeconds` is how long
  // until it may. A rate of zero lets everything through.
  bool Take(const std::string& client, Clock::time_point now, unsigned& retrySeconds);

 private:
  struct Bucket {
    double tokens = 0;
    Clock::time_point at;
  };
  // The buckets kept at most; past it, those full again are forgotten.
  static constexpr size_t kKept = 10000;

  double perSecond_;
  unsigned burst_;
  std::mutex mutex_;
  std::map<std::string, Bucket> buckets_;
};

}  // namespace service
