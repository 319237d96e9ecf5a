/*
 * Loads secrets and PEM files from disk, picks the secret out of a request, compares it with the
 * configured one and makes random tokens. Failed reads are reported through `error`, while a
 * failure of the random source throws.
 */
#include "service/credentials.h"

#include <sys/random.h>

#include <cstdint>
#include <stdexcept>

#include "report_reader/report_input.h"

namespace service {

bool ReadSecretFile(const std::string& path, std::string& secret, std::string& error) {
  std::string text, reason;
  if (!report_reader::ReadWholeFile(path, text, reason, 64 * 1024)) {
    error = path + ": " + reason;
    return false;
  }
  // Stops at either line-end character, so CRLF files leave no '\r' in the secret; without a line
  // end the whole text is taken.
  secret = text.substr(0, text.find_first_of("\r\n"));
  if (secret.empty()) {
    error = path + ": holds no secret on its first line";
    return false;
  }
  return true;
}

bool ReadPemFile(const std::string& path, std::string& text, std::string& error) {
  std::string reason;
  if (!report_reader::ReadWholeFile(path, text, reason, 1024 * 1024)) {
    error = path + ": " + reason;
    return false;
  }
  return true;
}

bool SameSecret(const std::string& given, const std::string& secret) {
  // Every byte of the longer is looked at, whether or not the lengths match.
  const size_t length = given.size() > secret.size() ? given.size() : secret.size();
  // A length difference is recorded first, since the missing bytes read as 0 below and "a" would
  // otherwise equal "a" followed by a zero byte. Volatile keeps the loop's work from being
  // optimised away.
  volatile unsigned char difference = given.size() == secret.size() ? 0 : 1;
  for (size_t i = 0; i < length; ++i) {
    const unsigned char a = i < given.size() ? static_cast<unsigned char>(given[i]) : 0;
    const unsigned char b = i < secret.size() ? static_cast<unsigned char>(secret[i]) : 0;
    difference = difference | (a ^ b);
  }
  // An empty secret matches nothing, not even the empty string OfferedSecret returns when a
  // request offers none.
  return difference == 0 && !secret.empty();
}

std::string OfferedSecret(const Request& request) {
  const std::string authorization = request.Header("authorization");
  const std::string bearer = "Bearer ";
  // A bearer token wins over a Basic password.
  if (authorization.compare(0, bearer.size(), bearer) == 0) return authorization.substr(bearer.size());
  return request.hasBasic ? request.basicPassword : std::string();
}

std::string RandomToken() {
  unsigned char bytes[16];
  size_t got = 0;
  // getrandom may return fewer bytes than asked for, so the rest is requested again.
  while (got < sizeof(bytes)) {
    const ssize_t n = getrandom(bytes + got, sizeof(bytes) - got, 0);
    if (n <= 0) throw std::runtime_error("no random bytes from the system");
    got += static_cast<size_t>(n);
  }
  static const char kDigits[] = "0123456789abcdef";
  std::string token;
  for (const unsigned char byte : bytes) {
    // High half first: 0xA7 becomes "a7".
    token += kDigits[byte >> 4];
    token += kDigits[byte & 15];
  }
  return token;
}

}  // namespace service
