#include "service/http_server.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>
#include <set>
#include <thread>

#include "service/credentials.h"
#include "service/rate_limit.h"

namespace service {

using Clock = std::chrono::steady_clock;

std::string Request::Query(const std::string& name) const {
  const auto it = query.find(name);
  return it == query.end() ? std::string() : it->second;
}

std::string Request::Header(const std::string& name) const {
  const auto it = headers.find(name);
  return it == headers.end() ? std::string() : it->second;
}

const FormPart* Request::Field(const std::string& name) const {
  for (const FormPart& part : form) {
    if (part.name == name) return &part;
  }
  return nullptr;
}

namespace {

// A request put aside until its deferred answer is ready: shared by the request and the work
// that makes its answer ready, which may outlive the connection.
struct Parked {
  explicit Parked(MHD_Connection* c) : connection(c) {}
  std::mutex mutex;
  MHD_Connection* connection;
  bool ready = false;    // the work is done
  bool resumed = false;  // the connection is back with the polling threads

  // Gives the connection back once, whoever comes first: the work, or the stop.
  void Resume(bool done) {
    const std::lock_guard<std::mutex> lock(mutex);
    ready = ready || done;
    if (resumed) return;
    resumed = true;
    MHD_resume_connection(connection);
  }
  bool Ready() {
    const std::lock_guard<std::mutex> lock(mutex);
    return ready;
  }
};

}  // namespace

struct HttpServer::State {
  MHD_Daemon* daemon = nullptr;
  Limits limits;
  Handler handler;
  RequestLog log;
  std::unique_ptr<RateLimit> rate;
  std::atomic<bool> stopping{false};
  // Requests begun and not completed: a connection kept open between requests holds none.
  std::atomic<unsigned> inFlight{0};
  // The requests put aside now, so that the stop can give them back before the daemon ends; once
  // it has (`givenBack`), a request put aside after is given back at once.
  std::mutex parkedMutex;
  std::set<std::shared_ptr<Parked>> parked;
  bool givenBack = false;
  std::string certificate, key;  // the PEM text, kept while the daemon runs
};

namespace {

// The headers every answer carries unless its handler gives its own: no inline script or style,
// nothing framed, nothing sniffed, nothing kept by a cache, nothing of the address sent on.
const std::pair<const char*, const char*> kAlwaysHeaders[] = {
    {"Content-Security-Policy",
     "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; connect-src 'self'; "
     "form-action 'self'; frame-ancestors 'none'; base-uri 'none'"},
    {"X-Content-Type-Options", "nosniff"},
    {"X-Frame-Options", "DENY"},
    {"Referrer-Policy", "no-referrer"},
    {"Cache-Control", "no-store"},
};

// The fields of a form are kept to the body limit in all: the post processor hands them on in
// pieces.
constexpr size_t kPostBuffer = 16 * 1024;

// One request, from the first call of the access handler to its completion.
struct Pending {
  Clock::time_point start = Clock::now();
  Request request;
  MHD_PostProcessor* post = nullptr;
  bool formBroken = false;
  size_t received = 0;
  bool answered = false;
  std::unique_ptr<Response> refusal;  // the answer once the body is over, whatever it holds
  std::shared_ptr<Deferred> later;    // the answer that comes from work elsewhere
  std::shared_ptr<Parked> parked;     // while it is made
  int status = 0;
  size_t bytes = 0;

  ~Pending() {
    if (post != nullptr) MHD_destroy_post_processor(post);
  }
};

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

MHD_Result TakeHeader(void* cls, MHD_ValueKind, const char* key, const char* value) {
  static_cast<Request*>(cls)->headers[Lower(key)] = value ? value : "";
  return MHD_YES;
}

MHD_Result TakeQuery(void* cls, MHD_ValueKind, const char* key, const char* value) {
  static_cast<Request*>(cls)->query.emplace(key, value ? value : "");
  return MHD_YES;
}

MHD_Result TakeCookie(void* cls, MHD_ValueKind, const char* key, const char* value) {
  static_cast<Request*>(cls)->cookies[key] = value ? value : "";
  return MHD_YES;
}

std::string ClientAddress(MHD_Connection* connection) {
  const MHD_ConnectionInfo* info =
      MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
  if (info == nullptr || info->client_addr == nullptr) return "?";
  char host[NI_MAXHOST];
  const sockaddr* address = info->client_addr;
  const socklen_t length = address->sa_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
  if (getnameinfo(address, length, host, sizeof(host), nullptr, 0, NI_NUMERICHOST) != 0) return "?";
  return host;
}

// The fields of a form, as the post processor hands them on. Markup and ../ in a file name are
// kept as sent: the name is data, escaped where it is shown and never used as a path.
MHD_Result TakeFormPiece(void* cls, MHD_ValueKind, const char* key, const char* filename,
                         const char* contentType, const char*, const char* data, uint64_t offset,
                         size_t size) {
  Request& request = static_cast<Pending*>(cls)->request;
  if (offset == 0 || request.form.empty() || request.form.back().name != key) {
    request.form.push_back({key ? key : "", filename ? filename : "", contentType ? contentType : "", ""});
  }
  request.form.back().data.append(data, size);
  return MHD_YES;
}

MHD_Result Answer(HttpServer::State& state, MHD_Connection* connection, Pending& pending,
                  const Response& answer) {
  pending.answered = true;
  pending.status = answer.status;
  pending.bytes = answer.body.size();
  MHD_Response* response = MHD_create_response_from_buffer(
      answer.body.size(), const_cast<char*>(answer.body.data()), MHD_RESPMEM_MUST_COPY);
  if (response == nullptr) return MHD_NO;
  MHD_add_response_header(response, "Content-Type", answer.contentType.c_str());
  for (const auto& [name, value] : kAlwaysHeaders) {
    bool own = false;  // the handler's own value of the header stands instead
    for (const auto& header : answer.headers) own = own || Lower(header.first) == Lower(name);
    if (!own) MHD_add_response_header(response, name, value);
  }
  for (const auto& [name, value] : answer.headers) {
    MHD_add_response_header(response, name.c_str(), value.c_str());
  }
  if (state.stopping) MHD_add_response_header(response, "Connection", "close");
  const MHD_Result queued = MHD_queue_response(connection, static_cast<unsigned>(answer.status), response);
  MHD_destroy_response(response);
  return queued;
}

Response Refusal(int status, const std::string& why) {
  Response response;
  response.status = status;
  response.body = why + "\n";
  return response;
}

std::string BodyLimitText(const Limits& limits) {
  return "the body is larger than this service takes (" + std::to_string(limits.bodyBytes) + " bytes)";
}

bool IsForm(const std::string& contentType) {
  const std::string type = Lower(contentType.substr(0, contentType.find(';')));
  // A URL-encoded body is taken as sent: `curl --data-binary @DeviceDump.txt` names its report
  // so.
  return type == "multipart/form-data";
}

// The first call: what can be refused before the body (the rate, a length beyond the limit, a
// form that cannot be read), else ready for the body.
MHD_Result Begin(HttpServer::State& state, MHD_Connection* connection, Pending& pending) {
  Request& request = pending.request;
  MHD_get_connection_values(connection, MHD_HEADER_KIND, TakeHeader, &request);
  MHD_get_connection_values(connection, MHD_GET_ARGUMENT_KIND, TakeQuery, &request);
  MHD_get_connection_values(connection, MHD_COOKIE_KIND, TakeCookie, &request);
  request.client = ClientAddress(connection);
  char* password = nullptr;
  char* user = MHD_basic_auth_get_username_password(connection, &password);
  if (user != nullptr) {
    request.hasBasic = true;
    if (password != nullptr) request.basicPassword = password;
    MHD_free(user);
  }
  if (password != nullptr) MHD_free(password);

  unsigned retry = 0;
  if (request.path != "/health" && !state.rate->Take(request.client, Clock::now(), retry)) {
    Response response = Refusal(429, "too many requests from this address; try again in " +
                                         std::to_string(retry) + " s");
    response.headers.push_back({"Retry-After", std::to_string(retry)});
    return Answer(state, connection, pending, response);
  }
  const std::string length = request.Header("content-length");
  if (!length.empty() && (length.find_first_not_of("0123456789") != std::string::npos ||
                          length.size() > 18 || std::stoull(length) > state.limits.bodyBytes)) {
    return Answer(state, connection, pending, Refusal(413, BodyLimitText(state.limits)));
  }
  if (IsForm(request.Header("content-type"))) {
    request.isForm = true;
    pending.post = MHD_create_post_processor(connection, kPostBuffer, TakeFormPiece, &pending);
    if (pending.post == nullptr) {
      return Answer(state, connection, pending,
                    Refusal(400, "the form cannot be read: its Content-Type names no boundary"));
    }
  }
  return MHD_YES;
}

// A piece of the body. libmicrohttpd lets a response go only before the body is read or after
// all of it: a body that grows past the limit is read on and dropped, and answered 413 at its
// end; a body still arriving at the time limit has its connection closed (logged as 408), as no
// answer can go then.
MHD_Result Piece(HttpServer::State& state, Pending& pending, const char* data, size_t size) {
  if (Clock::now() - pending.start > std::chrono::seconds(state.limits.bodySeconds)) {
    pending.status = 408;
    return MHD_NO;
  }
  pending.received += size;
  if (pending.refusal) return MHD_YES;
  if (pending.received > state.limits.bodyBytes) {
    pending.refusal = std::make_unique<Response>(Refusal(413, BodyLimitText(state.limits)));
    pending.request.body.clear();
    pending.request.form.clear();
    return MHD_YES;
  }
  if (pending.post != nullptr) {
    if (!pending.formBroken && MHD_post_process(pending.post, data, size) != MHD_YES) {
      pending.formBroken = true;
    }
  } else {
    pending.request.body.append(data, size);
  }
  return MHD_YES;
}

// The connection is put aside before the work starts, so that the work may be done at once.
MHD_Result Park(HttpServer::State& state, MHD_Connection* connection, Pending& pending,
                std::shared_ptr<Deferred> later) {
  pending.later = std::move(later);
  pending.parked = std::make_shared<Parked>(connection);
  MHD_suspend_connection(connection);  // before anyone may resume it
  bool givenBack = false;
  {
    const std::lock_guard<std::mutex> lock(state.parkedMutex);
    state.parked.insert(pending.parked);
    givenBack = state.givenBack;
  }
  std::shared_ptr<Parked> parked = pending.parked;
  pending.later->Start([parked] { parked->Resume(true); });
  if (givenBack) parked->Resume(false);
  return MHD_YES;
}

// Back from the side: the work's answer, or the stop's when the work is not done.
MHD_Result Unparked(HttpServer::State& state, MHD_Connection* connection, Pending& pending) {
  const bool ready = pending.parked->Ready();
  Response response;
  try {
    response = ready ? pending.later->Answer() : pending.later->Abandoned();
  } catch (const std::exception& error) {
    response = Refusal(500, std::string("the service failed: ") + error.what());
  }
  return Answer(state, connection, pending, response);
}

MHD_Result Finish(HttpServer::State& state, MHD_Connection* connection, Pending& pending) {
  if (pending.refusal) return Answer(state, connection, pending, *pending.refusal);
  if (pending.post != nullptr) {
    pending.formBroken |= MHD_destroy_post_processor(pending.post) != MHD_YES;
    pending.post = nullptr;
  }
  if (pending.formBroken) {
    return Answer(state, connection, pending, Refusal(400, "the form's body is malformed"));
  }
  Response response;
  try {
    response = state.handler(pending.request);
  } catch (const std::exception& error) {
    response = Refusal(500, std::string("the service failed: ") + error.what());
  }
  if (response.later) return Park(state, connection, pending, response.later);
  return Answer(state, connection, pending, response);
}

MHD_Result Access(void* cls, MHD_Connection* connection, const char* url, const char* method,
                  const char*, const char* data, size_t* size, void** context) {
  HttpServer::State& state = *static_cast<HttpServer::State*>(cls);
  auto* pending = static_cast<Pending*>(*context);
  if (pending == nullptr) {
    pending = new Pending;
    ++state.inFlight;
    *context = pending;
    pending->request.method = method;
    pending->request.path = url;
    return Begin(state, connection, *pending);
  }
  if (pending->answered) {
    *size = 0;
    return MHD_YES;
  }
  if (*size != 0) {
    const MHD_Result result = Piece(state, *pending, data, *size);
    *size = 0;
    return result;
  }
  if (pending->later) return Unparked(state, connection, *pending);
  return Finish(state, connection, *pending);
}

void Completed(void* cls, MHD_Connection*, void** context, MHD_RequestTerminationCode) {
  HttpServer::State& state = *static_cast<HttpServer::State*>(cls);
  auto* pending = static_cast<Pending*>(*context);
  if (pending == nullptr) return;
  *context = nullptr;
  if (state.log) {
    RequestRecord record;
    record.client = pending->request.client;
    record.method = pending->request.method;
    record.path = pending->request.path;
    record.status = pending->status;
    record.bytes = pending->bytes;
    record.milliseconds = std::chrono::duration<double, std::milli>(Clock::now() - pending->start).count();
    state.log(record);
  }
  if (pending->parked) {
    const std::lock_guard<std::mutex> lock(state.parkedMutex);
    state.parked.erase(pending->parked);
  }
  delete pending;
  --state.inFlight;
}

// libmicrohttpd's own messages (a failed bind, a TLS handshake that failed) go to the log, named.
void LibraryMessage(void*, const char* format, va_list arguments) {
  char text[512];
  std::vsnprintf(text, sizeof(text), format, arguments);
  std::string line = text;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  std::fprintf(stderr, "capscout-fleet serve: libmicrohttpd: %s\n", line.c_str());
}

}  // namespace

HttpServer::HttpServer() : state_(new State) {}

HttpServer::~HttpServer() {
  if (state_->daemon != nullptr) MHD_stop_daemon(state_->daemon);
}

bool HttpServer::Start(const std::string& host, uint16_t port, const Limits& limits,
                       const TlsFiles& tls, Handler handler, RequestLog log, std::string& error) {
  State& state = *state_;
  state.limits = limits;
  state.handler = std::move(handler);
  state.log = std::move(log);
  state.rate.reset(new RateLimit(limits.requestsPerSecond, limits.burst));

  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  const int resolved = getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
  if (resolved != 0 || found == nullptr) {
    error = "cannot listen on '" + host + "': " + gai_strerror(resolved);
    return false;
  }
  sockaddr_storage address{};
  std::memcpy(&address, found->ai_addr, found->ai_addrlen);
  const bool v6 = found->ai_family == AF_INET6;
  freeaddrinfo(found);

  unsigned flags = MHD_USE_AUTO_INTERNAL_THREAD | MHD_ALLOW_SUSPEND_RESUME | MHD_USE_ERROR_LOG;
  if (v6) flags |= MHD_USE_IPv6;
  if (!tls.certificate.empty()) {
    if (!MHD_is_feature_supported(MHD_FEATURE_TLS)) {
      error = "this libmicrohttpd is built without TLS";
      return false;
    }
    if (!ReadPemFile(tls.certificate, state.certificate, error) || !ReadPemFile(tls.key, state.key, error)) {
      return false;
    }
    flags |= MHD_USE_TLS;
  }
  // The options, ended by MHD_OPTION_END; the TLS pair only with TLS.
  std::vector<MHD_OptionItem> options = {
      {MHD_OPTION_EXTERNAL_LOGGER, reinterpret_cast<intptr_t>(&LibraryMessage), nullptr},
      {MHD_OPTION_SOCK_ADDR, 0, &address},
      {MHD_OPTION_THREAD_POOL_SIZE, static_cast<intptr_t>(limits.threads), nullptr},
      {MHD_OPTION_CONNECTION_LIMIT, static_cast<intptr_t>(limits.connections), nullptr},
      {MHD_OPTION_PER_IP_CONNECTION_LIMIT, static_cast<intptr_t>(limits.connectionsPerClient), nullptr},
      {MHD_OPTION_CONNECTION_TIMEOUT, static_cast<intptr_t>(limits.idleSeconds), nullptr},
      {MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<intptr_t>(64 * 1024), nullptr},
      {MHD_OPTION_NOTIFY_COMPLETED, reinterpret_cast<intptr_t>(&Completed), &state},
  };
  if (!tls.certificate.empty()) {
    options.push_back({MHD_OPTION_HTTPS_MEM_CERT, 0, const_cast<char*>(state.certificate.c_str())});
    options.push_back({MHD_OPTION_HTTPS_MEM_KEY, 0, const_cast<char*>(state.key.c_str())});
  }
  options.push_back({MHD_OPTION_END, 0, nullptr});
  state.daemon = MHD_start_daemon(flags, port, nullptr, nullptr, &Access, &state,
                                  MHD_OPTION_ARRAY, options.data(), MHD_OPTION_END);
  if (state.daemon == nullptr) {
    error = "cannot listen on " + host + ":" + std::to_string(port) +
            " (the address is taken, not this machine's, or the certificate and key do not fit)";
    return false;
  }
  return true;
}

uint16_t HttpServer::port() const {
  const MHD_DaemonInfo* info = MHD_get_daemon_info(state_->daemon, MHD_DAEMON_INFO_BIND_PORT);
  return info == nullptr ? 0 : info->port;
}

bool HttpServer::stopping() const { return state_->stopping; }

void HttpServer::Stop(std::chrono::milliseconds grace) {
  State& state = *state_;
  if (state.daemon == nullptr) return;
  state.stopping = true;
  const MHD_socket listening = MHD_quiesce_daemon(state.daemon);
  if (listening != MHD_INVALID_SOCKET) close(listening);
  const auto settle = [&state](Clock::time_point until) {
    while (Clock::now() < until) {
      // A browser's connection kept open for its next request would hold the stop for the whole
      // grace: the wait is for requests, and idle connections are closed with the daemon.
      if (state.inFlight == 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  };
  settle(Clock::now() + grace);
  // The daemon cannot end with a connection put aside: what still waits is answered so. A request
  // that completed since it was listed had been resumed, so Resume leaves it alone.
  std::set<std::shared_ptr<Parked>> waiting;
  {
    const std::lock_guard<std::mutex> lock(state.parkedMutex);
    state.givenBack = true;
    waiting = state.parked;
  }
  for (const std::shared_ptr<Parked>& parked : waiting) parked->Resume(false);
  settle(Clock::now() + std::chrono::seconds(1));
  // The polling threads finish the handler each of them runs before they end.
  MHD_stop_daemon(state.daemon);
  state.daemon = nullptr;
}

}  // namespace service
