// What the program knows of a server location without the server's client library: whether a
// location is one, and where its passwords stand. Built into the program and into the server
// store's part alike. The rules are libpq's for a connection URI: the scheme "postgresql://" or
// "postgres://" (taken here in any case, as a URI's scheme is), the user information up to the
// first '@' before the first '/', a password after its first ':', and the parameters after '?',
// their keywords and values percent-encoded.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "fleet/postgres_store.h"

namespace fleet {

namespace {

const char* const kSchemes[] = {"postgresql://", "postgres://"};

// The options libpq hides from a person: their values are secrets wherever they stand.
const char* const kSecretOptions[] = {"password", "sslpassword"};

bool SameLetters(const std::string& text, size_t at, const char* word) {
  const size_t length = std::strlen(word);
  if (text.size() - std::min(at, text.size()) < length) return false;
  for (size_t i = 0; i < length; ++i) {
    if (std::tolower(static_cast<unsigned char>(text[at + i])) != word[i]) return false;
  }
  return true;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// False for a '%' not followed by two hexadecimal digits, as libpq refuses it.
bool PercentDecoded(const std::string& text, std::string& decoded) {
  decoded.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      decoded += text[i];
      continue;
    }
    if (i + 2 >= text.size() || HexValue(text[i + 1]) < 0 || HexValue(text[i + 2]) < 0) return false;
    decoded += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
    i += 2;
  }
  return true;
}

bool IsSecretOption(const std::string& keyword) {
  std::string lower;
  for (const char c : keyword) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return std::find_if(std::begin(kSecretOptions), std::end(kSecretOptions),
                      [&](const char* secret) { return lower == secret; }) != std::end(kSecretOptions);
}

}  // namespace

size_t SchemeLength(const std::string& location) {
  for (const char* scheme : kSchemes) {
    if (SameLetters(location, 0, scheme)) return std::strlen(scheme);
  }
  return 0;
}

// Where a URL holds a secret (start and length), in the order they stand. A parameter whose
// keyword does not decode is taken whole: libpq refuses it, quoting it.
std::vector<std::pair<size_t, size_t>> PasswordSpans(const std::string& url) {
  std::vector<std::pair<size_t, size_t>> spans;
  const size_t start = url.find("://");
  if (start == std::string::npos) return spans;
  const size_t host = start + 3;
  const size_t slash = std::min(url.find('/', host), url.size());
  // libpq ends the user information at the first '@'; the last before the '/' hides more.
  const size_t at = url.rfind('@', slash);
  const bool user = at != std::string::npos && at >= host;
  if (user) {
    const size_t colon = url.find(':', host);
    if (colon < at) spans.push_back({colon + 1, at - colon - 1});
  }
  const size_t query = url.find('?', user ? at + 1 : host);
  if (query == std::string::npos) return spans;
  for (size_t begin = query + 1; begin <= url.size();) {
    const size_t end = std::min(url.find('&', begin), url.size());
    const std::string parameter = url.substr(begin, end - begin);
    const size_t equals = parameter.find('=');
    std::string keyword;
    if (!PercentDecoded(parameter.substr(0, equals), keyword)) {
      spans.push_back({begin, end - begin});
    } else if (equals != std::string::npos && IsSecretOption(keyword)) {
      spans.push_back({begin + equals + 1, end - begin - equals - 1});
    }
    begin = end + 1;
  }
  return spans;
}

bool IsPostgresLocation(const std::string& location) { return SchemeLength(location) != 0; }

std::string LibpqLocation(const std::string& location) {
  const size_t length = SchemeLength(location);
  std::string url = location;
  for (size_t i = 0; i < length; ++i) url[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(url[i])));
  return url;
}

// "host=db password=..." (libpq's other form), or a server scheme without its "//".
bool LooksLikeAConnectionString(const std::string& location) {
  size_t i = location.find_first_not_of(" \t");
  if (i == std::string::npos) return false;
  const size_t word = i;
  while (i < location.size() && (std::isalnum(static_cast<unsigned char>(location[i])) || location[i] == '_')) ++i;
  const size_t equals = location.find_first_not_of(" \t", i);
  if (i > word && !std::isdigit(static_cast<unsigned char>(location[word])) && equals != std::string::npos &&
      location[equals] == '=') {
    return true;
  }
  return !IsPostgresLocation(location) && (SameLetters(location, 0, "postgresql:") || SameLetters(location, 0, "postgres:"));
}

// postgresql://user:secret@host/db?password=secret -> postgresql://user:***@host/db?password=***
std::string RedactedLocation(const std::string& location) {
  std::string shown = location;
  const std::vector<std::pair<size_t, size_t>> spans = PasswordSpans(location);
  for (auto span = spans.rbegin(); span != spans.rend(); ++span) shown.replace(span->first, span->second, "***");
  return shown;
}

}  // namespace fleet
