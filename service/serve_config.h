#pragma once

// capscout-fleet serve's settings: from a configuration file (`--config FILE`, lines of
// `name = value`, '#' starting a comment) and then the command line (`--name value` or
// `--name=value`), the later winning. Secrets are never among them: a setting names the file that
// holds one, or the environment gives it.

#include <string>
#include <vector>

#include "service/http_server.h"

namespace service {

struct ServeConfig {
  std::string store;
  std::string host = "127.0.0.1";
  unsigned port = 8080;
  std::string requirementsFile;
  std::string teamTokenFile, uploadTokenFile;
  TlsFiles tls;
  Limits limits;
  unsigned graceSeconds = 10;
  bool help = false, version = false;
};

// The environment variables that may hold the secrets instead of a file.
constexpr const char kTeamTokenVariable[] = "CAPSCOUT_FLEET_TEAM_TOKEN";
constexpr const char kUploadTokenVariable[] = "CAPSCOUT_FLEET_UPLOAD_TOKEN";

// `args` after "serve". False with `error` set for a bad option, value or file.
bool ReadServeConfig(const std::vector<std::string>& args, ServeConfig& config, std::string& error);

// The settings for --help, one a line.
std::string ServeSettingsHelp();

}  // namespace service
