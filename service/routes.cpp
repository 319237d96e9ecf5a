/*
 * Answers the service's HTTP requests. Route serves a static file if the path has one, else finds
 * path and method in kRoutes, refuses posts from other sites and requests without the needed
 * secret, and calls the row's handler. Handlers check the query first, then read the fleet through
 * WithStore, or pass an upload through TakeUpload to the committer, whose outcome StoredLater
 * turns into the answer. Checks hand back a Refused, which RefusalResponse writes as JSON or HTML
 * by the path. No state is kept here between requests: the pool, the committer, the secrets and
 * the default requirements come from Service.
 */
#include "service/routes.h"

#include <algorithm>
#include <set>

#include "fleet/fleet_coverage.h"
#include "fleet/fleet_history.h"
#include "fleet/fleet_json.h"
#include "fleet/fleet_list.h"
#include "fleet/fleet_queries.h"
#include "fleet/fleet_view.h"
#include "report_reader/report_json.h"
#include "requirements/requirement_reader.h"
#include "requirements/requirement_words.h"
#include "service/credentials.h"
#include "service/customer_pages.h"
#include "service/site.h"
#include "service/upload.h"

namespace service {

namespace {

using report_reader::Json;

constexpr int kErrorSchemaVersion = 1;
// CsrfCookie sets this cookie and FromOwnPage looks it up, so both must use the same name.
const char kCsrfCookie[] = "capscout_csrf";
// The machines that miss the requirements that the team's page lists.
constexpr size_t kMissingShown = 200;

// Who may ask: anyone, an uploader (anyone when uploads are open), or the team.
enum class Access { Open, Upload, Team };

// A request that cannot be answered as asked: its status and reasons.
struct Refused {
  // A 401 here also makes RefusalResponse add the login challenge; use 403 where asking for a
  // secret again would not help.
  int status;
  std::string error;
  std::vector<std::string> reasons;
};

// The prefix is 8 characters long. A shorter path compares unequal, so "/api/v1" without the last
// slash is refused with a page, not JSON.
bool IsApi(const Request& request) { return request.path.compare(0, 8, "/api/v1/") == 0; }

Response JsonResponse(int status, const Json& json) {
  Response response;
  response.status = status;
  response.contentType = "application/json";
  response.body = report_reader::JsonText(json);
  return response;
}

// The html goes out as given: text from a request or from the store must be escaped before it gets
// here.
Response PageResponse(int status, const std::string& html) {
  Response response;
  response.status = status;
  response.contentType = "text/html; charset=utf-8";
  response.body = html;
  return response;
}

// A refusal as the asker reads it: JSON under /api, a page elsewhere.
Response RefusalResponse(const Request& request, const Refused& refused) {
  Response response;
  if (IsApi(request)) {
    Json json;
    json["schema"] = "capscout-fleet-error";
    json["schemaVersion"] = kErrorSchemaVersion;
    json["status"] = refused.status;
    report_reader::PutText(json, "error", refused.error);
    json["reasons"] = refused.reasons;
    response = JsonResponse(refused.status, json);
  } else {
    // The error and the reasons are escaped because reasons may quote the request, such as an
    // unknown parameter's name or the path.
    std::string body = "<h1>" + Escaped(refused.error) + "</h1>\n";
    if (!refused.reasons.empty()) {
      body += "<ul id=\"reasons\">\n";
      for (const std::string& reason : refused.reasons) body += "<li>" + Escaped(reason) + "</li>\n";
      body += "</ul>\n";
    }
    response = PageResponse(refused.status, PageHtml(refused.error, body + "<p><a href=\"/\">Back</a></p>\n"));
  }
  // A browser asks its user for a name and password when it sees this header with a 401. It is
  // added for pages and the API alike.
  if (refused.status == 401) {
    response.headers.push_back({"WWW-Authenticate", "Basic realm=\"capscout fleet\", charset=\"UTF-8\""});
  }
  return response;
}

// Null when the request may go on.
std::unique_ptr<Refused> Denied(const Service& service, Access access, const Request& request) {
  if (access == Access::Open) return nullptr;
  const std::string offered = OfferedSecret(request);
  const bool team = SameSecret(offered, service.teamSecret);
  if (access == Access::Upload) {
    // An empty upload secret means that uploads are open to anyone. The team's secret opens
    // uploads too, so the team needs no second code.
    if (service.uploadSecret.empty() || team || SameSecret(offered, service.uploadSecret)) return nullptr;
    // The customer's form sends the code as a field.
    const FormPart* field = request.Field("token");
    if (field != nullptr && SameSecret(field->data, service.uploadSecret)) return nullptr;
    return std::make_unique<Refused>(Refused{401, "an upload code is needed", {}});
  }
  if (team) return nullptr;
  // 403 and not 401: without a team secret there is nothing to ask for, and a 403 gets no login
  // challenge.
  if (service.teamSecret.empty()) {
    return std::make_unique<Refused>(
        Refused{403, "the team's pages are closed: the service was started without a team token", {}});
  }
  // The asker is known but may not enter, so this too is a 403, and the reason says which secret
  // was mixed up. Other wrong or absent secrets get the 401 below, and with it another chance to
  // log in.
  if (!offered.empty() && SameSecret(offered, service.uploadSecret)) {
    return std::make_unique<Refused>(Refused{403, "an upload code does not open the team's pages", {}});
  }
  return std::make_unique<Refused>(Refused{401, "the team's token is needed", {}});
}

// A browser says where a request comes from (Sec-Fetch-Site). A POST that another site's page
// makes is refused, whatever the browser adds to it unasked: a team member's browser sends its
// basic authentication with a form another site posts to the API. Programs send no such header.
bool FromAnotherSite(const Request& request) {
  // "none" is a request the user began, say from the address bar, and passes. "same-site", which
  // is another subdomain, is refused just as "cross-site" is. A request without the header passes
  // here and is left to Denied.
  const std::string site = request.Header("sec-fetch-site");
  return request.method == "POST" && !site.empty() && site != "same-origin" && site != "none";
}

// The query names only what the path takes, and each once: of `machine=a&machine=b` neither is
// the one meant. Requirement words alone add up.
std::unique_ptr<Refused> UnknownParameters(const Request& request, const std::set<std::string>& known) {
  std::vector<std::string> reasons;
  // The query is ordered by name and may hold a name several times. upper_bound steps past the
  // repeats, so a name is judged once: for a=1&a=2&b=3 the loop sees `a` with a count of 2, then
  // `b`.
  for (auto it = request.query.begin(); it != request.query.end(); it = request.query.upper_bound(it->first)) {
    const std::string& name = it->first;
    const size_t times = request.query.count(name);
    if (known.count(name) == 0) {
      reasons.push_back("unknown parameter '" + name + "'");
    } else if (times > 1 && name != "requirements") {
      reasons.push_back("'" + name + "' is given " + std::to_string(times) + " times; give it once");
    }
  }
  if (reasons.empty()) return nullptr;
  return std::make_unique<Refused>(Refused{400, "the request has parameters this path does not take", reasons});
}

// The requirements a query asks about: its `requirements` words (several, space-separated, in
// one or more parameters), or without any the studio's.
bool QueryRequirements(const Service& service, const Request& request, requirements::RequirementList& list,
                       Refused& refused) {
  // A parameter that is there but blank is not the same as none: `requirements=` leaves the list
  // empty, while leaving it out gives the studio's list. The form on the fleet page relies on this
  // when its field is cleared.
  if (!request.HasQuery("requirements")) {
    list = service.requirements;
    return true;
  }
  // Filled in before any word is read, so that the loop has only reasons to add. It therefore
  // holds a 400 even on success: callers must go by the returned value, not by `refused`.
  refused = {400, "bad requirements", {}};
  const auto range = request.query.equal_range("requirements");
  for (auto it = range.first; it != range.second; ++it) {
    const std::string& words = it->second;
    for (size_t at = 0; at < words.size();) {
      // Commas split words as blanks do, and an empty piece between two separators is skipped. In
      // "vs>=2.0, ps>=2.0" the first word ends at 7, the piece at 8 is empty, and the last word
      // runs from 9 to the size, 16, which std::min puts in place of npos.
      const size_t end = std::min(words.find_first_of(" \t\r\n,", at), words.size());
      if (end > at) {
        requirements::RequirementProblem problem{0, words.substr(at, end - at), ""};
        requirements::Requirement requirement;
        // A bad word does not end the loop, so one answer tells of all the bad words. The good
        // ones are added meanwhile: when this returns false the list is half filled and must not
        // be used.
        if (requirements::ReadRequirement(problem.text, requirement, problem.why)) {
          requirements::AddRequirement(list, std::move(requirement));
        } else {
          refused.reasons.push_back(requirements::ProblemMessage(problem));
        }
      }
      at = end + 1;
    }
  }
  return refused.reasons.empty();
}

// A yes/no parameter: absent, "0"/"no"/"false", or "1"/"yes"/"true"/"" (given bare).
bool Flag(const Request& request, const std::string& name, bool& value, Refused& refused) {
  // An absent parameter leaves `value` as the caller set it, which makes the caller's initial
  // value the default.
  if (!request.HasQuery(name)) return true;
  const std::string text = request.Query(name);
  // Words are matched exactly as written: "TRUE" is in neither set and is refused.
  static const std::set<std::string> kYes = {"", "1", "yes", "true", "on"}, kNo = {"0", "no", "false", "off"};
  if (kYes.count(text) || kNo.count(text)) {
    value = kYes.count(text) != 0;
    return true;
  }
  refused = {400, "bad parameter", {"'" + name + "' is yes or no (1 or 0), not '" + text + "'"}};
  return false;
}

// Runs `work` on a store from the pool, in one snapshot of it, so that a page's counts and the
// machines behind them agree while uploads are stored: a store that fails is 503, and dropped.
template <typename Work>
Response WithStore(const Service& service, const Request& request, Work work) {
  // Two nested tries, because a StoreError can come from Borrow, when there is no lease to mark,
  // or from the work, when there is one. The inner catch marks the lease and rethrows; the outer
  // one answers both cases. Other exceptions pass through.
  try {
    StorePool::Lease store = service.store->Borrow();
    try {
      // Declared after the lease, so it is destroyed first: the snapshot ends while the store is
      // still borrowed, also when `work` throws.
      const fleet::ReadSnapshot snapshot(*store);
      return work(*store);
    } catch (const fleet::StoreError&) {
      // Must be called while the lease is still alive, which is why the inner try sits inside its
      // scope.
      store.Failed();
      throw;
    }
  } catch (const fleet::StoreError& error) {
    return RefusalResponse(request, {503, "the store cannot be used now", {error.what()}});
  }
}

// ---- the API ----

Response JsonText(const std::string& text) {
  // For text that is JSON already, as the fleet functions return it; JsonResponse is for a Json
  // value still to be written out. The status stays at Response's default.
  Response response;
  response.contentType = "application/json";
  response.body = text;
  return response;
}


// An upload whose report waits for its group's commit: the request is answered by `respond`
// once the committer has told what became of the report.
class StoredLater : public Deferred, public std::enable_shared_from_this<StoredLater> {
 public:
  using Respond = Response (*)(const Request&, const UploadAnswer&);
  // Takes over the answer and the report but refers to the committer and the request. It must be
  // owned by a shared_ptr, as TakeUpload makes it, because Start calls shared_from_this.
  StoredLater(GroupCommitter& committer, const Request& request, UploadAnswer answer, fleet::NewReport report,
              Respond respond)
      : committer_(committer), request_(request), answer_(std::move(answer)), report_(std::move(report)),
        respond_(respond) {}

  // To be called once: it moves the report out, and a second call would have none to store.
  void Start(std::function<void()> ready) override {
    // The committer's call keeps this alive, whatever became of the request meanwhile.
    committer_.Store(std::move(report_), [self = shared_from_this(), ready](const StoreAnswer& stored) {
      // Set before ready(), because ready() lets Answer run and Answer reads stored_.
      self->stored_ = stored;
      ready();
    });
  }
  // Valid after `ready` has been called; before that stored_ holds its default and says nothing
  // about the report.
  Response Answer() override {
    TellStored(answer_, stored_);
    return respond_(request_, answer_);
  }
  // Used when no outcome is known. The commit may still have happened, so the result is
  // MayBeStored and not NotStored, and stored_ is not read, as the committer may not have set it.
  Response Abandoned() override {
    answer_.result = UploadResult::MayBeStored;
    answer_.reasons.push_back("the service stopped before the store had answered");
    return respond_(request_, answer_);
  }

 private:
  GroupCommitter& committer_;
  const Request& request_;  // the server keeps it until the answer has gone
  UploadAnswer answer_;
  fleet::NewReport report_;
  StoreAnswer stored_;
  // UploadResponse for the API, CustomerAnswer for the customer's form: the wait is the same and
  // the wording differs.
  Respond respond_;
};

// Reads the upload; a report to store is handed to the committer, and answered after its commit.
Response TakeUpload(const Service& service, const Request& request, const Upload& upload,
                    StoredLater::Respond respond) {
  fleet::NewReport report;
  UploadAnswer answer = ReadUpload(service.requirements, upload, report);
  // Stored means here that the report is fit to be stored, not that it has been. The other results
  // are final without a commit and are answered at once.
  if (answer.result != UploadResult::Stored) return respond(request, answer);
  Response later;
  // Nothing but `later` is set: status and body come from `respond`, through Answer or Abandoned.
  // The report and the answer are moved in, so neither may be used here afterwards.
  later.later = std::make_shared<StoredLater>(*service.committer, request, std::move(answer), std::move(report), respond);
  return later;
}

// A client that is told its report may be stored sends it again with the same machine and date:
// stored already, it is answered "already stored" rather than stored twice.
std::vector<std::string> UnsureReasons(const UploadAnswer& answer) {
  // The date is spelled out because a client may have sent none. Without it, a second try on
  // another day might be taken for a new report.
  std::vector<std::string> reasons = answer.reasons;
  reasons.push_back("send it again with date=" + answer.date + " to be sure: a report stored already is "
                    "answered 'already stored', not stored twice");
  return reasons;
}

// 201 says that this request added the report, 200 that it was there before; the JSON is built the
// same way for both. 503 promises that nothing was stored, so 504 is kept for an unknown outcome.
Response UploadResponse(const Request& request, const UploadAnswer& answer) {
  switch (answer.result) {
    case UploadResult::Stored:
      return JsonResponse(201, UploadJson(answer));
    case UploadResult::AlreadyStored:
      return JsonResponse(200, UploadJson(answer));
    case UploadResult::BadRequest:
      return RefusalResponse(request, {400, "bad parameter", answer.reasons});
    case UploadResult::NotStored:
      return RefusalResponse(request, {503, "the store cannot be used now; nothing was stored", answer.reasons});
    case UploadResult::MayBeStored:
      return RefusalResponse(request, {504, "the store's answer was lost; the report may be stored", UnsureReasons(answer)});
    // Leaves the switch for the 400 below. There is no default case, so a compiler that warns
    // about unhandled enumerators will point here when a result is added.
    case UploadResult::Refused:
      break;
  }
  return RefusalResponse(request, {400, "not a report this service can read; nothing was stored", answer.reasons});
}

// The report of an upload: the form's `report` file (or `text` field), or the body as sent.
bool UploadOf(const Request& request, Upload& upload, Refused& refused) {
  // Outside a form the body is taken as it is, even an empty one; whether it is a report is left
  // to ReadUpload.
  if (!request.isForm) {
    upload.bytes = request.body;
    upload.source = "(request body)";
    return true;
  }
  const FormPart* file = request.Field("report");
  const FormPart* text = request.Field("text");
  // Field hands back one part, so repeats can be found only by counting the parts by name.
  const auto reports = std::count_if(request.form.begin(), request.form.end(),
                                     [](const FormPart& part) { return part.name == "report"; });
  if (reports > 1) {
    // Storing the first and dropping the rest would answer for one report as if for all.
    refused = {400, "more than one report in the form", {"send one DeviceDump.txt a request"}};
    return false;
  }
  // A file wins over pasted text. Browsers send an empty part for a file input left unchosen, so
  // an empty file must count as absent, or pasting would not work.
  if (file != nullptr && !file->data.empty()) {
    upload.bytes = file->data;
    upload.source = file->filename;
  } else if (text != nullptr && text->data.find_first_not_of(" \t\r\n") != std::string::npos) {
    // The blank test only decides whether there is text at all; what was pasted is passed on
    // untrimmed.
    upload.bytes = text->data;
    upload.source = "(pasted)";
  } else {
    refused = {400, "no report in the form", {"choose the DeviceDump.txt file, or paste its text"}};
    return false;
  }
  return true;
}

// Machine and date come in the query, which leaves the body free to be the bare report, as a
// program would post it.
Response ApiUpload(const Service& service, const Request& request) {
  if (auto refused = UnknownParameters(request, {"machine", "date"})) return RefusalResponse(request, *refused);
  Upload upload;
  Refused refused;
  if (!UploadOf(request, upload, refused)) return RefusalResponse(request, refused);
  upload.machine = request.Query("machine");
  upload.date = request.Query("date");
  // Left out, the machine goes to ReadUpload as an empty name; written as `machine=` it is
  // refused, since the sender meant to name one.
  if (request.HasQuery("machine") && upload.machine.empty()) {
    return RefusalResponse(request, {400, "bad parameter", {"'machine' needs a name"}});
  }
  return TakeUpload(service, request, upload, UploadResponse);
}

Response ApiCoverage(const Service& service, const Request& request) {
  if (auto refused = UnknownParameters(request, {"requirements", "all-reports", "list-machines"})) {
    return RefusalResponse(request, *refused);
  }
  requirements::RequirementList list;
  Refused refused;
  bool allReports = false, listMachines = false;
  // The three share one `refused`. The || stops at the first that fails, so what is sent is that
  // one's refusal and not one overwritten by a later check.
  if (!QueryRequirements(service, request, list, refused) || !Flag(request, "all-reports", allReports, refused) ||
      !Flag(request, "list-machines", listMachines, refused)) {
    return RefusalResponse(request, refused);
  }
  // `list` holds the studio's requirements when the query has none. Where the studio has some,
  // list-machines therefore needs a blank `requirements=` beside it.
  if (listMachines && (allReports || !list.empty())) {
    return RefusalResponse(request, {400, "bad parameters",
                                     {"list-machines is for coverage without requirements, on current reports"}});
  }
  // Capturing by reference is fine here and in the other handlers: WithStore runs the lambda
  // before it returns, while these locals still exist.
  return WithStore(service, request, [&](fleet::FleetStore& store) {
    return JsonText(fleet::CoverageAnswer(store, list, allReports ? fleet::Counting::Reports : fleet::Counting::Machines,
                                          listMachines, fleet::AnswerForm::Json)
                        .out);
  });
}

Response ApiMachines(const Service& service, const Request& request) {
  if (auto refused = UnknownParameters(request, {"requirements"})) return RefusalResponse(request, *refused);
  requirements::RequirementList list;
  Refused refused;
  if (!QueryRequirements(service, request, list, refused)) return RefusalResponse(request, refused);
  // Reached by a blank `requirements=`, or by leaving the parameter out where the studio has no
  // requirements of its own.
  if (list.empty()) {
    return RefusalResponse(request, {400, "bad parameters", {"machines needs requirements (requirements=vs>=2.0 ...)"}});
  }
  return WithStore(service, request, [&](fleet::FleetStore& store) {
    return JsonText(fleet::MachinesAnswer(store, list, fleet::AnswerForm::Json).out);
  });
}

// The empty set means that the path takes no parameters: whatever the query names is refused with
// a 400.
Response ApiList(const Service& service, const Request& request) {
  if (auto refused = UnknownParameters(request, {})) return RefusalResponse(request, *refused);
  return WithStore(service, request, [&](fleet::FleetStore& store) { return JsonText(fleet::ListJson(store)); });
}

// An absent machine and an empty one are refused alike. `last` keeps the caller's value when it is
// not given.
bool HistoryMachine(const Request& request, std::string& machine, bool& last, Refused& refused) {
  machine = request.Query("machine");
  if (machine.empty()) {
    refused = {400, "bad parameters", {"'machine' names the machine whose history is asked for"}};
    return false;
  }
  return Flag(request, "last", last, refused);
}

Response ApiHistory(const Service& service, const Request& request) {
  if (auto refused = UnknownParameters(request, {"machine", "last"})) return RefusalResponse(request, *refused);
  std::string machine;
  bool last = false;
  Refused refused;
  if (!HistoryMachine(request, machine, last, refused)) return RefusalResponse(request, refused);
  return WithStore(service, request, [&](fleet::FleetStore& store) {
    std::string out;
    // False means that the store has no such machine. The 404 is returned and not thrown, so
    // WithStore does not mark the store as failed.
    if (!fleet::HistoryJson(store, machine, last ? fleet::HistorySpan::LastChange : fleet::HistorySpan::Whole, out)) {
      return RefusalResponse(request, {404, "no such machine", {"no machine '" + machine + "' in the store"}});
    }
    return JsonText(out);
  });
}

// ---- the customer's pages ----

std::string CsrfCookie(const Service& service, const std::string& token) {
  // HttpOnly hides the token from scripts, and Strict keeps it off requests that other sites
  // start. Secure is added only under TLS: over plain HTTP a browser may drop such a cookie, and
  // then FromOwnPage would refuse the form.
  return std::string(kCsrfCookie) + "=" + token + "; Path=/; HttpOnly; SameSite=Strict" +
         (service.tls ? "; Secure" : "");
}

Response CustomerHome(const Service& service, const Request& request) {
  if (auto refused = UnknownParameters(request, {})) return RefusalResponse(request, *refused);
  // One token goes both into the form and into the cookie, and the server keeps no copy. Loading
  // the page again replaces the cookie, so a form still open in an older tab no longer matches and
  // is refused.
  const std::string token = RandomToken();
  Response response = PageResponse(200, CustomerPage(token, !service.uploadSecret.empty(), service.requirements));
  response.headers.push_back({"Set-Cookie", CsrfCookie(service, token)});
  return response;
}

// The form came from this service's own page: its token is the one in the cookie that page set.
bool FromOwnPage(const Request& request) {
  // Both halves must be there and agree. Another site can post a `csrf` field of its choice but
  // cannot read this cookie to make them match.
  const auto cookie = request.cookies.find(kCsrfCookie);
  const FormPart* field = request.Field("csrf");
  return cookie != request.cookies.end() && field != nullptr && SameSecret(field->data, cookie->second);
}

// The form's ticket or contact, without the blanks around it; it names a machine, so it is kept
// short and on one line.
bool TicketOf(const Request& request, std::string& ticket, Refused& refused) {
  constexpr size_t kLongest = 200;
  const FormPart* field = request.Field("ticket");
  // The ticket may be left out: absent or blank, it succeeds and leaves `ticket` as it was.
  if (field == nullptr) return true;
  const size_t first = field->data.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return true;
  // For "  T-12 " the first character kept is at 2 and the last at 5, so 5 - 2 + 1 = 4 are taken:
  // "T-12". The last search cannot fail, because the first has found a character that is not
  // blank.
  ticket = field->data.substr(first, field->data.find_last_not_of(" \t\r\n") - first + 1);
  // The ends are trimmed by now, so a line break found here lies inside the text. The length is
  // counted in bytes, after trimming.
  if (ticket.size() > kLongest || ticket.find_first_of("\r\n") != std::string::npos) {
    refused = {400, "the ticket is too long", {"give a ticket number or an e-mail address of one line"}};
    return false;
  }
  return true;
}

// Unlike UploadResponse, this leaves out the reasons when the store fails: a customer is told to
// try again and not what the store said. A report that could not be read gets AnswerPage with
// status 400, not the general refusal page.
Response CustomerAnswer(const Request& request, const UploadAnswer& answer) {
  switch (answer.result) {
    case UploadResult::Stored:
    case UploadResult::AlreadyStored:
      return PageResponse(200, AnswerPage(answer));
    case UploadResult::NotStored:
      return RefusalResponse(request, {503, "the report could not be stored now; please try again later", {}});
    case UploadResult::MayBeStored:
      return RefusalResponse(request, {504, "the report may not have been stored; please send it again", {}});
    case UploadResult::Refused:
    case UploadResult::BadRequest:
      break;
  }
  return PageResponse(400, AnswerPage(answer));
}

Response CustomerUpload(const Service& service, const Request& request) {
  if (auto refused = UnknownParameters(request, {})) return RefusalResponse(request, *refused);
  // A bare body has no `csrf` field to check, so this path takes forms alone; programs post to
  // /api/v1/reports. This comes before the report is looked at.
  if (!request.isForm || !FromOwnPage(request)) {
    return RefusalResponse(request, {403, "the form has expired or came from another site",
                                     {"open the page again and send the report from there"}});
  }
  Upload upload;
  Refused refused;
  if (!UploadOf(request, upload, refused)) return RefusalResponse(request, refused);
  if (!TicketOf(request, upload.ticket, refused)) return RefusalResponse(request, refused);
  // The machine and date of the upload stay unset here; the ticket is what the form gives to name
  // the machine.
  return TakeUpload(service, request, upload, CustomerAnswer);
}

// ---- the team's pages ----

std::string TeamNav() {
  return "<nav><a href=\"/fleet\">Fleet</a><a href=\"/fleet/machines\">Machines</a>"
         "<a href=\"/api/v1/list\">JSON: list</a><a href=\"/\">Customer page</a></nav>\n";
}

// The fleet page: on /fleet without the machines that miss the requirements (a link to them, as
// finding them reads every machine), on /fleet/missing with the first of them.
Response FleetPageResponse(const Service& service, const Request& request, bool listMissing) {
  if (auto refused = UnknownParameters(request, {"requirements", "all-reports"})) {
    return RefusalResponse(request, *refused);
  }
  requirements::RequirementList list;
  Refused refused;
  bool allReports = false;
  if (!QueryRequirements(service, request, list, refused) || !Flag(request, "all-reports", allReports, refused)) {
    return RefusalResponse(request, refused);
  }
  // Written back from the parsed list, so the form and the links show the requirements in force,
  // the studio's included when the query named none.
  const std::string words = requirements::RequirementsText(list);
  // `requirements=` is there even when the list is empty: a link without it would bring the
  // studio's requirements back.
  const std::string query = "requirements=" + UrlEncoded(words) + (allReports ? "&all-reports=1" : "");
  const std::string location = fleet::ShownLocation(service.store->location());
  auto draw = [&](const fleet::FleetPage& page) {
    std::string body = TeamNav() + "<h1>Capscout fleet</h1>\n<p id=\"heading\">" + Escaped(location) + ": " +
                       Escaped(fleet::CoverageHeading(page.coverage.counting, page.coverage.total)) + ".</p>\n";
    // A box left unticked sends nothing, and Flag then leaves allReports false. The action is
    // /fleet, so sending the form from /fleet/missing leads back to the page without the table.
    body += "<form class=\"requirements\" method=\"get\" action=\"/fleet\">\n"
            "<label for=\"requirement-words\">Requirements (words such as vs&gt;=2.0 ps&gt;=2.0 type=HAL)</label>\n"
            "<input type=\"text\" id=\"requirement-words\" name=\"requirements\" value=\"" + Escaped(words) + "\">\n"
            "<label><input type=\"checkbox\" name=\"all-reports\" value=\"1\"" + (allReports ? " checked" : "") +
            "> count every report, not each machine once</label>\n"
            "<button type=\"submit\" id=\"apply\">Show</button>\n</form>\n";
    body += "<p>JSON of this view: <a href=\"/api/v1/coverage?" + Escaped(query) + "\">coverage</a>";
    // No link for an empty list, because ApiMachines would refuse it.
    if (!list.empty()) body += ", <a href=\"/api/v1/machines?requirements=" + Escaped(UrlEncoded(words)) + "\">machines</a>";
    body += "; the machines behind every share: <a href=\"/fleet/shares\">by share</a>.</p>\n";
    // A page of every machine that misses would be tens of thousands of rows in a large fleet:
    // the first are shown, the rest are a link away.
    fleet::FleetPage shown = page;
    // The shares page counts machines, so its numbers would not match shares counted over reports;
    // no links are given then.
    if (!allReports) shown.shareLinks = "/fleet/shares";
    if (!listMissing && page.requirements != nullptr) {
      // With a total of 120 and 95 meeting, the link reads "The 25 machines that miss them". The
      // number comes from the counts, so no list of machines is needed for it.
      const size_t missing = page.requirements->total - page.requirements->meeting;
      shown.missingElsewhere =
          missing == 0 ? "<p>None.</p>\n"
                       : "<p id=\"missing-elsewhere\"><a href=\"/fleet/missing?" + Escaped(query) + "\">The " +
                             std::to_string(missing) + (page.requirements->counting == fleet::Counting::Reports
                                                            ? " reports" : " machines") +
                             " that miss them</a>, each with its nearest candidate and what it misses.</p>\n";
    }
    // The cut is made on the copy, so the note can still take the full number from `page`: with
    // 350 missing it says the first 200 of 350. The API link gives the rest.
    if (shown.missing.size() > kMissingShown) {
      shown.missing.resize(kMissingShown);
      body += "<p class=\"note\" id=\"missing-cut\">The table of machines that miss them shows the first " +
              std::to_string(kMissingShown) + " of " + std::to_string(page.missing.size()) +
              "; <a href=\"/api/v1/machines?requirements=" + Escaped(UrlEncoded(words)) + "\">all of them</a>.</p>\n";
    }
    return PageHtml("Capscout fleet", body + fleet::FleetPageSections(shown), true);
  };
  return WithStore(service, request, [&](fleet::FleetStore& store) {
    Response response = PageResponse(
        200, fleet::PageAnswer(store, location, list, allReports ? fleet::Counting::Reports : fleet::Counting::Machines,
                               draw, listMissing)
                 .out);
    response.headers.push_back({"Content-Security-Policy", kFleetSectionsPolicy});
    return response;
  });
}

Response TeamPage(const Service& service, const Request& request) {
  return FleetPageResponse(service, request, false);
}

// kRoutes takes handlers of two arguments, so this and TeamPage exist to fix the third one of
// FleetPageResponse.
Response TeamMissing(const Service& service, const Request& request) {
  return FleetPageResponse(service, request, true);
}

// The name is encoded for the URL first and then escaped for HTML. Without the first step an & in
// a name would end the parameter; without the second a quote could end the attribute.
std::string MachineLink(const std::string& name) {
  return "<a href=\"/fleet/machine?name=" + Escaped(UrlEncoded(name)) + "\">" + Escaped(name) + "</a>";
}

Response TeamShares(const Service& service, const Request& request) {
  if (auto refused = UnknownParameters(request, {})) return RefusalResponse(request, *refused);
  return WithStore(service, request, [&](fleet::FleetStore& store) {
    // Coverage and names are both worked out from this one load, and store.Machines() is read in
    // the same snapshot, so the counts agree with the machines listed beside them.
    const fleet::FleetView fleet = fleet::LoadFleet(store, fleet::Counting::Machines);
    const fleet::Coverage coverage = fleet::ComputeCoverage(fleet, true);
    const fleet::MachineNames names = fleet::NamesByProfile(fleet, store.Machines());
    std::string body = TeamNav() + "<h1>The machines behind every share</h1>\n"
                       "<p><a href=\"/api/v1/coverage?list-machines=1\">JSON of this view</a></p>\n";
    for (const fleet::Breakdown& breakdown : coverage.breakdowns) {
      body += "<h2 id=\"" + Escaped(breakdown.name) + "\">" + Escaped(breakdown.title) + "</h2>\n<table><thead><tr><th>" +
              Escaped(breakdown.title) + "</th><th>machines</th><th>share</th><th>which</th></tr></thead><tbody>\n";
      // Counted by index because ShareAnchor needs the share's place in its breakdown to make the
      // row's id.
      for (size_t i = 0; i < breakdown.shares.size(); ++i) {
        const fleet::Share& share = breakdown.shares[i];
        std::string which;
        for (const std::string& name : fleet::MachinesOf(share, names)) which += (which.empty() ? "" : ", ") + MachineLink(name);
        body += "<tr id=\"" + Escaped(fleet::ShareAnchor(breakdown, i)) + "\"><td>" + Escaped(share.label) + "</td><td>" +
                std::to_string(share.count) + "</td><td>" +
                fleet::Percent(share.count, coverage.total) + "</td><td>" + which + "</td></tr>\n";
      }
      body += "</tbody></table>\n";
    }
    return PageResponse(200, PageHtml("Capscout fleet: shares", body));
  });
}

Response TeamMachines(const Service& service, const Request& request) {
  if (auto refused = UnknownParameters(request, {})) return RefusalResponse(request, *refused);
  return WithStore(service, request, [&](fleet::FleetStore& store) {
    std::string body = TeamNav() + "<h1>Machines</h1>\n<p><a href=\"/api/v1/list\">JSON of this view</a></p>\n"
                       "<table id=\"machines\"><thead><tr><th>machine</th><th>current report</th><th>reports</th>"
                       "</tr></thead><tbody>\n";
    // Every machine gets a row; there is no cut here like kMissingShown on the fleet page.
    for (const fleet::MachineEntry& machine : store.Machines()) {
      body += "<tr><td>" + MachineLink(machine.name) + "</td><td>" + Escaped(machine.current.date) + "</td><td>" +
              std::to_string(machine.reports) + "</td></tr>\n";
    }
    return PageResponse(200, PageHtml("Capscout fleet: machines", body + "</tbody></table>\n"));
  });
}

Response TeamMachine(const Service& service, const Request& request) {
  if (auto refused = UnknownParameters(request, {"name"})) return RefusalResponse(request, *refused);
  const std::string machine = request.Query("name");
  if (machine.empty()) return RefusalResponse(request, {400, "bad parameters", {"'name' names the machine"}});
  return WithStore(service, request, [&](fleet::FleetStore& store) {
    std::string history;
    if (!fleet::HistoryText(store, machine, fleet::HistorySpan::Whole, history)) {
      return RefusalResponse(request, {404, "no such machine", {"no machine '" + machine + "' in the store"}});
    }
    // The history is plain text: the pre element keeps its line breaks, and it is escaped like
    // other text from the store.
    const std::string body = TeamNav() + "<h1>" + Escaped(machine) + "</h1>\n<p><a href=\"/api/v1/history?machine=" +
                             Escaped(UrlEncoded(machine)) + "\">JSON of its history</a></p>\n<h2>Its reports and what changed</h2>\n"
                             "<pre id=\"history\">" + Escaped(history) + "</pre>\n";
    return PageResponse(200, PageHtml("Capscout fleet: " + machine, body));
  });
}

// ---- the rest ----

Response Health(const Service& service, const Request& request) {
  Json json;
  json["schema"] = "capscout-fleet-health";
  json["schemaVersion"] = 1;
  // Asked before the store is borrowed, so a service that is stopping says so whatever state its
  // store is in. Without a server object this step is skipped.
  if (service.server != nullptr && service.server->stopping()) {
    json["status"] = "stopping";
    return JsonResponse(503, json);
  }
  // The work does not touch the store: borrowing one and opening a snapshot is the test. If that
  // fails, WithStore answers 503 in its place, as a page, since /health is not under /api/v1/.
  return WithStore(service, request, [&](fleet::FleetStore&) {
    json["status"] = "ok";
    return JsonResponse(200, json);
  });
}

struct Route {
  const char* method;
  const char* path;
  // Route checks this before it calls `answer`, so handlers do not check secrets themselves.
  Access access;
  Response (*answer)(const Service&, const Request&);
};

// Paths are matched whole, and no path and method occur twice, so the order of rows does not
// change which handler runs. A path may have several rows with different methods; a HEAD request
// uses the GET row.
const Route kRoutes[] = {
    {"GET", "/", Access::Open, CustomerHome},
    {"POST", "/upload", Access::Upload, CustomerUpload},
    {"GET", "/health", Access::Open, Health},
    {"POST", "/api/v1/reports", Access::Upload, ApiUpload},
    {"GET", "/api/v1/coverage", Access::Team, ApiCoverage},
    {"GET", "/api/v1/machines", Access::Team, ApiMachines},
    {"GET", "/api/v1/history", Access::Team, ApiHistory},
    {"GET", "/api/v1/list", Access::Team, ApiList},
    {"GET", "/fleet", Access::Team, TeamPage},
    {"GET", "/fleet/missing", Access::Team, TeamMissing},
    {"GET", "/fleet/shares", Access::Team, TeamShares},
    {"GET", "/fleet/machines", Access::Team, TeamMachines},
    {"GET", "/fleet/machine", Access::Team, TeamMachine},
};

}  // namespace

Response Route(const Service& service, const Request& request) {
  std::string type, text;
  // Static files come before the table and need no secret, so whatever StaticFile knows is open to
  // anyone.
  if (request.method == "GET" && StaticFile(request.path, type, text)) {
    Response response;
    response.contentType = type;
    response.body = text;
    return response;
  }
  std::string allowed;
  for (const auto& route : kRoutes) {
    if (request.path != route.path) continue;
    if (request.method == route.method || (request.method == "HEAD" && std::string(route.method) == "GET")) {
      // Comes before Denied, so a post from another site is refused even if the browser has added
      // a valid secret to it.
      if (FromAnotherSite(request)) {
        return RefusalResponse(request, {403, "the form came from another site", {"send the report from this service's own page"}});
      }
      if (auto refused = Denied(service, route.access, request)) return RefusalResponse(request, *refused);
      return route.answer(service, request);
    }
    // Reached when the path fits but the method does not. The loop goes on, since a later row may
    // have the same path with the right method.
    allowed += (allowed.empty() ? "" : ", ") + std::string(route.method);
  }
  // Methods were gathered, so the path exists: 405 and not 404. DELETE on /upload, for example, is
  // told "POST". HTTP requires the Allow header with a 405.
  if (!allowed.empty()) {
    Response response = RefusalResponse(request, {405, "this path does not take " + request.method, {"it takes " + allowed}});
    response.headers.push_back({"Allow", allowed});
    return response;
  }
  return RefusalResponse(request, {404, "nothing here", {"no page or API at " + request.path}});
}

}  // namespace service
