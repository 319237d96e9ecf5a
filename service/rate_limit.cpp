/*
 * Keeps a token bucket for each client, topped up when it is looked at rather than by a timer.
 */
#include "service/rate_limit.h"

#include <algorithm>
#include <cmath>

namespace service {

bool RateLimit::Take(const std::string& client, Clock::time_point now, unsigned& retrySeconds) {
  if (perSecond_ <= 0) return true;
  const std::lock_guard<std::mutex> lock(mutex_);
  auto refill = [&](Bucket& bucket) {
    const double seconds = std::chrono::duration<double>(now - bucket.at).count();
    // A `now` before the last one adds nothing instead of taking tokens away.
    bucket.tokens = std::min<double>(burst_, bucket.tokens + std::max(0.0, seconds) * perSecond_);
    bucket.at = now;
  };
  // A client already known skips the sweep, as it adds no bucket.
  if (buckets_.size() >= kKept && buckets_.count(client) == 0) {
    for (auto it = buckets_.begin(); it != buckets_.end();) {
      refill(it->second);
      it = it->second.tokens >= burst_ ? buckets_.erase(it) : std::next(it);
    }
  }
  auto [it, fresh] = buckets_.try_emplace(client, Bucket{static_cast<double>(burst_), now});
  Bucket& bucket = it->second;
  if (!fresh) refill(bucket);
  if (bucket.tokens >= 1) {
    bucket.tokens -= 1;
    return true;
  }
  // Rounded up: with 0.25 tokens at 0.5 a second, 1.5 seconds are lacking, so 2.
  retrySeconds = static_cast<unsigned>(std::ceil((1 - bucket.tokens) / perSecond_));
  return false;
}

}  // namespace service
