#pragma once

// The service's credentials: a team token (or password) for the team's pages and the query API,
// and an upload token when uploads are not open. Each is read from a file or an environment
// variable, never from the command line, and compared in constant time.

#include <string>

#include "service/http_server.h"

namespace service {

// A secret as given: the file's first line (its line end dropped), or the variable's value.
// False with `error` set when the file cannot be read or the secret is empty.
bool ReadSecretFile(const std::string& path, std::string& secret, std::string& error);

// A certificate or key file, whole (at most 1 MiB). False with `error` set when it cannot be read.
bool ReadPemFile(const std::string& path, std::string& text, std::string& error);

// Equal in a time that depends on the lengths only.
bool SameSecret(const std::string& given, const std::string& secret);

// The secret a request offers: "Authorization: Bearer TOKEN", or the password of
// "Authorization: Basic" (any user name), as a browser sends it after asking.
std::string OfferedSecret(const Request& request);

// A fresh random token of 32 hexadecimal digits (for a form's cross-site request token).
std::string RandomToken();

}  // namespace service
