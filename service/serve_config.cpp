/*
 * Turns the arguments after "serve" into a ServeConfig. One table ties the name of each setting to
 * the way its value is read and to the field it fills, and the file reader, the command line and
 * the help all work from it. A --config file is applied first and the command line's options after
 * it, both through Set, so the later value overwrites the earlier. Checks that concern several
 * settings together run last, on the merged result. A failure leaves its text in `error` and can
 * leave the config partly filled.
 */
#include "service/serve_config.h"

#include <cerrno>
#include <cstdlib>

#include "report_reader/command_line.h"
#include "report_reader/report_input.h"

namespace service {

namespace {

// Says how a value is read and which type lies behind the field's pointer: Text is a std::string,
// Count an unsigned, Bytes a size_t, Rate a double. Listen fills two fields and has a reader of
// its own.
enum class Kind { Text, Count, Bytes, Rate, Listen };

// Every setting, by the name a file and the command line give it.
struct Setting {
  const char* name;
  Kind kind;
  const char* value;  // as --help names it
  const char* help;
  // Gives the field's address without its type. Set casts it back by `kind`, so a row whose kind
  // does not fit its field compiles and then writes through the wrong type.
  void* (*field)(ServeConfig&);
};

// The member is a template argument, so each use is a plain function without state and fits the
// table's function pointer.
template <typename T, T ServeConfig::*member>
void* Field(ServeConfig& config) { return &(config.*member); }
template <typename T, T Limits::*member>
void* LimitField(ServeConfig& config) { return &(config.limits.*member); }
// One value fills both host and port, so there is no single field to point at; Set does not use
// this pointer and hands the config to SetListen.
void* ListenField(ServeConfig& config) { return &config; }
void* CertificateField(ServeConfig& config) { return &config.tls.certificate; }
void* KeyField(ServeConfig& config) { return &config.tls.key; }

// The rows come out in --help in this order. The defaults quoted in the help are plain text, not
// read from the config, so a changed default needs its row changed too. --config, --help and
// --version have no row, which is why a file cannot set them.
const Setting kSettings[] = {
    {"store", Kind::Text, "STORE", "the store, instead of the operand", Field<std::string, &ServeConfig::store>},
    {"listen", Kind::Listen, "HOST:PORT", "where to listen (127.0.0.1:8080; [::1]:PORT for IPv6)", ListenField},
    {"requirements", Kind::Text, "FILE", "the studio's requirements, checked on every upload", Field<std::string, &ServeConfig::requirementsFile>},
    {"team-token-file", Kind::Text, "FILE", "the team's token: the file's first line", Field<std::string, &ServeConfig::teamTokenFile>},
    {"upload-token-file", Kind::Text, "FILE", "the upload token uploads need; without one they are open", Field<std::string, &ServeConfig::uploadTokenFile>},
    {"tls-certificate", Kind::Text, "FILE", "serve HTTPS with this PEM certificate (chain)", CertificateField},
    {"tls-key", Kind::Text, "FILE", "the certificate's PEM private key", KeyField},
    {"body-limit", Kind::Bytes, "BYTES", "a body's limit (4194304; 413 past it)", LimitField<size_t, &Limits::bodyBytes>},
    {"body-timeout", Kind::Count, "SECONDS", "time for a request to arrive whole (30; then closed)", LimitField<unsigned, &Limits::bodySeconds>},
    {"idle-timeout", Kind::Count, "SECONDS", "time a silent connection is kept (15)", LimitField<unsigned, &Limits::idleSeconds>},
    {"max-connections", Kind::Count, "N", "connections at once (512)", LimitField<unsigned, &Limits::connections>},
    {"max-client-connections", Kind::Count, "N", "connections at once from one address (64)", LimitField<unsigned, &Limits::connectionsPerClient>},
    {"rate", Kind::Rate, "N", "requests a second from one address (20; 0: any; 429)", LimitField<double, &Limits::requestsPerSecond>},
    {"burst", Kind::Count, "N", "requests at once from one address before the rate (40)", LimitField<unsigned, &Limits::burst>},
    {"threads", Kind::Count, "N", "threads that serve requests (4)", LimitField<unsigned, &Limits::threads>},
    {"grace", Kind::Count, "SECONDS", "time the requests in flight get on SIGTERM (10)", Field<unsigned, &ServeConfig::graceSeconds>},
};

bool ReadCount(const std::string& text, unsigned long long& value) {
  // Digits alone pass, so a sign or a space is refused. Eighteen digits stay below 10^18, which
  // fits the type, so strtoull cannot overflow and errno needs no look.
  if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  value = std::strtoull(text.c_str(), nullptr, 10);
  return true;
}

bool SetListen(ServeConfig& config, const std::string& value, std::string& error) {
  // The last colon parts host from port, because an IPv6 address has colons of its own:
  // "[::1]:8080" gives "[::1]" and 8080.
  const size_t colon = value.rfind(':');
  unsigned long long port = 0;
  if (colon == std::string::npos || !ReadCount(value.substr(colon + 1), port) || port > 65535) {
    error = "--listen needs HOST:PORT, such as 127.0.0.1:8080, not '" + value + "'";
    return false;
  }
  std::string host = value.substr(0, colon);
  // The config keeps the bare address, "::1" for "[::1]"; RunServe puts the brackets back for its
  // log line.
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  if (host.empty()) {
    error = "--listen needs a HOST before the port (0.0.0.0 for every address)";
    return false;
  }
  // Written only after every check, so a refused value changes neither host nor port.
  config.host = host;
  config.port = static_cast<unsigned>(port);
  return true;
}

// Writes one setting by its exact name, for the file and the command line alike. In the switch,
// `break` means the value was refused and leads to the shared message below; an accepted value
// returns from its case.
bool Set(ServeConfig& config, const std::string& name, const std::string& value, std::string& error) {
  for (const Setting& setting : kSettings) {
    if (name != setting.name) continue;
    void* field = setting.field(config);
    unsigned long long count = 0;
    switch (setting.kind) {
      case Kind::Listen:
        return SetListen(config, value, error);
      case Kind::Text:
        if (value.empty()) break;
        *static_cast<std::string*>(field) = value;
        return true;
      case Kind::Count:
        // The limit is tested before the cast: 4294967295 passes, while 4294967296 would be cut
        // down to 0.
        if (!ReadCount(value, count) || count > 0xffffffffull) break;
        *static_cast<unsigned*>(field) = static_cast<unsigned>(count);
        return true;
      case Kind::Bytes:
        if (!ReadCount(value, count)) break;
        *static_cast<size_t*>(field) = count;
        return true;
      case Kind::Rate: {
        char* end = nullptr;
        errno = 0;
        const double rate = std::strtod(value.c_str(), &end);
        // The whole text must be a number, so "20x" is refused. `!(rate >= 0)` also refuses NaN,
        // which `rate < 0` would let through, and the upper bound refuses infinity.
        if (value.empty() || *end != '\0' || errno != 0 || !(rate >= 0) || rate > 1e6) break;
        *static_cast<double*>(field) = rate;
        return true;
      }
    }
    error = "'" + name + "' needs " + (setting.kind == Kind::Text ? "a value" : "a number") +
            ", not '" + value + "'";
    return false;
  }
  error = "unknown setting '" + name + "'";
  return false;
}

// The carriage return counts as space, so a file with CRLF line ends reads the same.
std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// Applies the file line by line and stops at the first bad one, named as path:line in the error;
// the settings of the lines before it stay in the config.
bool ReadFile(const std::string& path, ServeConfig& config, std::string& error) {
  std::string text, reason;
  if (!report_reader::ReadTextFile(path, text, reason)) {
    error = path + ": " + reason;
    return false;
  }
  size_t number = 0;
  for (size_t at = 0; at < text.size();) {
    // A last line without a line feed ends at the text's size; `at` then passes the size and the
    // loop ends.
    const size_t end = std::min(text.find('\n', at), text.size());
    // A '#' starts a comment wherever it stands in the line, so no value from a file can hold one.
    const std::string line = Trimmed(text.substr(at, end - at).substr(0, text.substr(at, end - at).find('#')));
    at = end + 1;
    ++number;
    if (line.empty()) continue;
    const size_t equals = line.find('=');
    std::string why;
    if (equals == std::string::npos) {
      why = "expected 'name = value'";
    } else if (Set(config, Trimmed(line.substr(0, equals)), Trimmed(line.substr(equals + 1)), why)) {
      continue;
    }
    error = path + ":" + std::to_string(number) + ": " + why;
    return false;
  }
  return true;
}

}  // namespace

bool ReadServeConfig(const std::vector<std::string>& args, ServeConfig& config, std::string& error) {
  // The file first, wherever --config stands, so the command line wins over it.
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") break;
    std::string file;
    // A --config standing last has no value to read and is passed over here; the second pass
    // reports it.
    if (arg == "--config" && i + 1 < args.size()) file = args[i + 1];
    else if (arg.compare(0, 9, "--config=") == 0) file = arg.substr(9);
    else continue;
    if (file.empty() || !ReadFile(file, config, error)) {
      if (file.empty()) error = "--config needs a FILE";
      return false;
    }
  }
  std::string command;
  std::vector<std::string> operands;
  // The callback gets the index by reference: an option written as "--name value" moves it past
  // the value, which would otherwise be taken for an operand.
  const bool good = report_reader::SplitCommandLine(args, command, operands, [&](size_t& i) {
    const std::string& arg = args[i];
    if (arg == "-h" || arg == "--help") return config.help = true;
    if (arg == "--version") return config.version = true;
    if (arg.compare(0, 2, "--") != 0) {
      error = "unknown option '" + arg + "'";
      return false;
    }
    const size_t equals = arg.find('=');
    // For "--rate=5" the '=' is at 6, so the name is the 4 characters from 2: "rate".
    const std::string name = arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
    std::string value;
    if (equals != std::string::npos) {
      value = arg.substr(equals + 1);
    } else if (i + 1 < args.size()) {
      value = args[++i];
    } else {
      error = "option '" + arg + "' needs a value";
      return false;
    }
    // The first pass has read the file; here only its name had to be stepped over.
    if (name == "config") return true;
    if (name == "team-token" || name == "upload-token") {
      error = "a token is never given on the command line (others can read it there): use --" + name +
              "-file FILE or the environment";
      return false;
    }
    return Set(config, name, value, error);
  });
  if (!good) return false;
  // Before the checks below, so that --help and --version work without a STORE.
  if (config.help || config.version) return true;
  // SplitCommandLine takes the first operand as the command.
  if (!command.empty()) operands.insert(operands.begin(), command);
  if (operands.size() > 1) {
    error = "serve takes one STORE";
    return false;
  }
  // The operand wins over a store set by the file or by --store.
  if (!operands.empty()) config.store = operands[0];
  if (config.store.empty()) {
    error = "serve needs a STORE (an SQLite file or a postgresql:// URL)";
    return false;
  }
  // Differs when exactly one of the two is given; both or neither pass.
  if (config.tls.certificate.empty() != config.tls.key.empty()) {
    error = "--tls-certificate and --tls-key go together";
    return false;
  }
  // Zero in these would refuse every request (every body cut off at once, every request past a
  // burst of none, no connection at all), not lift the limit.
  const Limits& limits = config.limits;
  if (limits.threads == 0 || limits.bodyBytes == 0 || limits.bodySeconds == 0 || limits.connections == 0 ||
      (limits.burst == 0 && limits.requestsPerSecond > 0)) {
    error = "--threads, --body-limit, --body-timeout, --max-connections and --burst (with a --rate) need a "
            "number above 0";
    return false;
  }
  return true;
}

std::string ServeSettingsHelp() {
  std::string help;
  for (const Setting& setting : kSettings) {
    std::string name = std::string("  --") + setting.name + " " + setting.value;
    // Pads the name to 34 characters so the help texts line up, and keeps at least two spaces
    // after a longer name. "  --listen HOST:PORT" has 20 and gets 14 more.
    name.resize(std::max<size_t>(name.size() + 2, 34), ' ');
    help += name + setting.help + "\n";
  }
  return help;
}

}  // namespace service
