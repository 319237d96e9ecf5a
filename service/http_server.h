#pragma once

// The service's HTTP server: libmicrohttpd's daemon, with the limits a service open to the
// network needs, handing each whole request to one handler.
//
// libmicrohttpd reads every connection in a few polling threads (epoll), so a client that is slow
// or stalls costs a connection slot and its buffer, never a thread. Its own limits cap the
// connections in all and from one address, the memory of a connection (the request line and
// headers) and the time a connection may stay silent. On top of those this server keeps, per
// request: a body limit (413, told before the body is sent where the request says its length), a
// time limit from the first byte of the body to its last (408), and a rate per client address
// (429). Multipart bodies are read by libmicrohttpd's post processor; any other body is handed on
// as sent.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace service {

struct FormPart {
  std::string name, filename, contentType, data;
};

struct Request {
  std::string method;
  std::string path;  // decoded, without the query
  std::multimap<std::string, std::string> query;
  std::map<std::string, std::string> headers;  // names in lower case
  std::map<std::string, std::string> cookies;
  std::string body;              // a body that is no form, as sent
  std::vector<FormPart> form;    // the fields of a multipart or URL-encoded body
  bool isForm = false;
  std::string client;            // the client's address
  std::string basicPassword;     // from "Authorization: Basic"; empty without
  bool hasBasic = false;

  // The first value, or "" (also for a name given without a value).
  std::string Query(const std::string& name) const;
  bool HasQuery(const std::string& name) const { return query.count(name) != 0; }
  std::string Header(const std::string& name) const;
  const FormPart* Field(const std::string& name) const;
};

struct Response;

// An answer that waits for work done on another thread (an upload waits for its group's commit).
// The server puts the request's connection aside, so that it holds no polling thread while it
// waits, and calls Start; the work calls `ready` once, from any thread, when the answer can be
// made, and the server then asks Answer for it on a polling thread.
class Deferred {
 public:
  virtual ~Deferred() = default;
  virtual void Start(std::function<void()> ready) = 0;
  virtual Response Answer() = 0;
  // The answer when the server stops before the work is done.
  virtual Response Abandoned() = 0;
};

struct Response {
  int status = 200;
  std::string contentType = "text/plain; charset=utf-8";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  // Set: the answer comes later, from it (the other fields are unused).
  std::shared_ptr<Deferred> later;
};

using Handler = std::function<Response(const Request&)>;

// The limits. Zero is none for the rate, the idle time and the connections per client; the others
// need a number above 0.
struct Limits {
  size_t bodyBytes = 4 * 1024 * 1024;
  unsigned bodySeconds = 30;       // from the request's start to its body's last byte
  unsigned idleSeconds = 15;       // a connection silent this long is closed
  unsigned connections = 512;      // at once, in all
  unsigned connectionsPerClient = 64;
  double requestsPerSecond = 20;   // per client address, with a burst of `burst`
  unsigned burst = 40;
  unsigned threads = 4;
};

struct TlsFiles {
  std::string certificate, key;  // PEM files; both empty for plain HTTP
};

// One line per request, as the log shows it.
struct RequestRecord {
  std::string client, method, path;
  int status = 0;  // 0: the client went away before an answer
  size_t bytes = 0;
  double milliseconds = 0;
};
using RequestLog = std::function<void(const RequestRecord&)>;

class HttpServer {
 public:
  HttpServer();
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Listens on `host`:`port` (0: a free port). False with `error` set when it cannot.
  bool Start(const std::string& host, uint16_t port, const Limits& limits, const TlsFiles& tls,
             Handler handler, RequestLog log, std::string& error);
  uint16_t port() const;

  // Stops taking connections, lets the requests in flight finish for up to `grace` (a deferred
  // answer too), then closes what is left: a request whose handler runs is always finished first;
  // one whose deferred answer is not ready by then is given its Abandoned answer.
  void Stop(std::chrono::milliseconds grace);
  // True once Stop began: answers then say "Connection: close".
  bool stopping() const;

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace service
