// What the program knows of a server location without the server's client library: whether a
// location is one, and where its passwords stand. Built into the program and into the server
// store's part alike.
#include <algorithm>
#include <cstring>

#include "fleet/postgres_store.h"

namespace fleet {

namespace {

const char* const kSchemes[] = {"postgresql://", "postgres://"};

}  // namespace

// Where a URL holds a password, in the order they stand: after the user name and ':' before the
// host, and as the value of a password parameter.
std::vector<std::pair<size_t, size_t>> PasswordSpans(const std::string& url) {
  std::vector<std::pair<size_t, size_t>> spans;
  const size_t scheme = url.find("://");
  if (scheme == std::string::npos) return spans;
  const size_t start = scheme + 3;
  const size_t end = std::min(url.find_first_of("/?", start), url.size());
  const size_t at = url.rfind('@', end);
  if (at != std::string::npos && at >= start) {
    const size_t colon = url.find(':', start);
    if (colon != std::string::npos && colon < at) spans.push_back({colon + 1, at - colon - 1});
  }
  for (size_t key = url.find("password=", end); key != std::string::npos; key = url.find("password=", key + 1)) {
    if (url[key - 1] != '?' && url[key - 1] != '&') continue;
    const size_t value = key + std::strlen("password=");
    spans.push_back({value, std::min(url.find('&', value), url.size()) - value});
  }
  return spans;
}

bool IsPostgresLocation(const std::string& location) {
  for (const char* scheme : kSchemes) {
    if (location.compare(0, std::strlen(scheme), scheme) == 0) return true;
  }
  return false;
}

// postgresql://user:secret@host/db?password=secret -> postgresql://user:***@host/db?password=***
std::string RedactedLocation(const std::string& location) {
  std::string shown = location;
  const std::vector<std::pair<size_t, size_t>> spans = PasswordSpans(location);
  for (auto span = spans.rbegin(); span != spans.rend(); ++span) shown.replace(span->first, span->second, "***");
  return shown;
}

}  // namespace fleet
