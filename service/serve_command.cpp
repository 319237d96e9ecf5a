#include "service/serve_command.h"

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include "fleet/fleet_date.h"
#include "report_reader/requirement_input.h"
#include "report_reader/text_bytes.h"
#include "service/credentials.h"
#include "service/routes.h"
#include "service/serve_config.h"

#ifndef CAPSCOUT_VERSION
#define CAPSCOUT_VERSION "0"
#endif

namespace service {

namespace {

const char kUsage[] =
    "Usage: capscout-fleet serve STORE [--listen HOST:PORT] [--requirements FILE] [SETTING]...\n"
    "Serves the fleet store STORE (an SQLite file, created when missing, or a postgresql:// URL) on\n"
    "the web: customers upload a report at / and get the answer at once; the team reads the fleet\n"
    "at /fleet; programs use /api/v1/. Runs until SIGTERM or SIGINT, then lets the requests in\n"
    "flight finish.\n"
    "\n"
    "Settings (each also a line 'name = value' of a --config FILE; the command line wins):\n"
    "  --config FILE                   read settings from FILE\n";

const char kUsageEnd[] =
    "\n"
    "Tokens are never given on the command line: the team's token (for /fleet and the query API)\n"
    "comes from --team-token-file or $CAPSCOUT_FLEET_TEAM_TOKEN, the upload token from\n"
    "--upload-token-file or $CAPSCOUT_FLEET_UPLOAD_TOKEN. One line per request goes to standard\n"
    "error. Exit status: 0 after a clean stop, 2 when the service could not start.\n";

void Log(const std::string& line) {
  static std::mutex mutex;
  const std::lock_guard<std::mutex> lock(mutex);
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

// A field of the log line as the client sent it: control characters as \xNN, the line feed too,
// and a space as %20, so that a path cannot pass for the fields after it ("/x 200 1 0.1ms") nor
// begin a line of its own.
std::string LogField(const std::string& text) {
  std::string field;
  for (const char c : report_reader::ControlsEscaped(text)) {
    field += c == ' ' ? std::string("%20") : c == '\n' ? std::string("\\x0a") : std::string(1, c);
  }
  return field;
}

// "2026-12-26T04:00:00Z 127.0.0.1 POST /api/v1/reports 201 1534 3.1ms": no query, no body, no
// credential.
void LogRequest(const RequestRecord& record) {
  char millis[32];
  std::snprintf(millis, sizeof(millis), "%.1fms", record.milliseconds);
  Log(fleet::UtcText(std::time(nullptr)) + " " + record.client + " " +
      LogField(record.method) + " " + LogField(record.path) + " " +
      (record.status == 0 ? std::string("-") : std::to_string(record.status)) + " " +
      std::to_string(record.bytes) + " " + millis);
}

// A secret from its file, else from the environment; empty when neither gives one.
bool Secret(const std::string& file, const char* variable, std::string& secret, std::string& error) {
  if (!file.empty()) return ReadSecretFile(file, secret, error);
  const char* value = std::getenv(variable);
  if (value != nullptr) secret = value;
  return true;
}

}  // namespace

int RunServe(const std::vector<std::string>& args, std::string& out, std::string& err) {
  ServeConfig config;
  std::string error;
  if (!ReadServeConfig(args, config, error)) {
    err += "capscout-fleet serve: " + error + "\nTry 'capscout-fleet serve --help'.\n";
    return 2;
  }
  if (config.help) {
    out += kUsage + ServeSettingsHelp() + kUsageEnd;
    return 0;
  }
  if (config.version) {
    out += "capscout-fleet " CAPSCOUT_VERSION "\n";
    return 0;
  }
  Service service;
  if (!Secret(config.teamTokenFile, kTeamTokenVariable, service.teamSecret, error) ||
      !Secret(config.uploadTokenFile, kUploadTokenVariable, service.uploadSecret, error)) {
    err += "capscout-fleet serve: " + error + "\n";
    return 2;
  }
  std::string problems;
  if (!config.requirementsFile.empty() &&
      !report_reader::GatherRequirements("capscout-fleet serve", {}, {config.requirementsFile},
                                         service.requirements, problems)) {
    err += problems;
    return 2;
  }
  StorePool pool(config.store);
  try {
    pool.Borrow(true);  // a store that cannot be used stops the start, not the first customer
  } catch (const fleet::StoreError& trouble) {
    err += std::string("capscout-fleet serve: ") + trouble.what() + "\n";
    return 2;
  }
  service.store = &pool;
  // Declared after the pool and before the server: the server's stop waits for the uploads it
  // took, then the committer stores what is left before the pool's connections close.
  GroupCommitter committer(pool);
  service.committer = &committer;
  service.tls = !config.tls.certificate.empty();

  // The signals that stop the service are taken by this thread alone, the server's threads
  // inheriting the mask.
  sigset_t stops;
  sigemptyset(&stops);
  sigaddset(&stops, SIGTERM);
  sigaddset(&stops, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stops, nullptr);
  signal(SIGPIPE, SIG_IGN);

  HttpServer server;
  service.server = &server;
  if (!server.Start(config.host, static_cast<uint16_t>(config.port), config.limits, config.tls,
                    [&](const Request& request) { return Route(service, request); }, LogRequest, error)) {
    err += "capscout-fleet serve: " + error + "\n";
    return 2;
  }
  const std::string host = config.host.find(':') != std::string::npos ? "[" + config.host + "]" : config.host;
  Log("capscout-fleet serve: listening on " + std::string(service.tls ? "https" : "http") + "://" + host + ":" +
      std::to_string(server.port()) + "/ (store " + fleet::ShownLocation(config.store) + "; uploads " +
      (service.uploadSecret.empty() ? "open" : "need the upload token") + "; team pages " +
      (service.teamSecret.empty() ? "closed: no team token" : "need the team token") + ")");
  int signal = 0;
  sigwait(&stops, &signal);
  Log("capscout-fleet serve: stopping (" + std::string(signal == SIGTERM ? "SIGTERM" : "SIGINT") +
      "): finishing the requests in flight");
  server.Stop(std::chrono::seconds(config.graceSeconds));
  Log("capscout-fleet serve: stopped");
  return 0;
}

}  // namespace service
