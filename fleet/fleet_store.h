#pragma once

// The fleet store: many machines' reports, kept so that a fleet's questions read each distinct
// piece of hardware once rather than every candidate of every report.
//
// A report is split into what machines share and what is their own. A candidate set (the
// candidate lines of one adapter, written for adapter 0) and an adapter identity are stored once
// however many reports hold them; a profile is one report's adapter lines and candidate sets, also
// stored once, with the number of machines whose current report has it and the number of reports
// that have it. A report is then a machine, a date, a computer name and a profile.
//
// Every store (an SQLite file, a PostgreSQL server) implements this interface with the same
// schema; what the queries compute from it lives outside the stores.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace fleet {

// Trouble with the store itself: it cannot be opened, was written by a newer version, or a
// statement failed. The message is for a person and names no credentials.
struct StoreError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// An add whose end the store did not confirm: the connection was lost while the commit was on its
// way, so the report may be stored or not. Adding it again stores it once either way.
struct OutcomeUnknown : StoreError {
  using StoreError::StoreError;
};

// A report no store keeps as it is (a name longer than a store keeps): the report's fault, not
// the store's, the same on every store. The message does not name the store.
struct NotStorable : StoreError {
  using StoreError::StoreError;
};

// The store's rows disagree with each other: a machine on a profile its kept counts leave out, a
// row that another refers to missing. The message does not name the store; the command that
// reads it does.
struct StoreMismatch : StoreError {
  using StoreError::StoreError;
};

struct AdapterIdentity {
  std::string description, driver, deviceName;
  bool operator==(const AdapterIdentity& other) const {
    return description == other.description && driver == other.driver &&
           deviceName == other.deviceName;
  }
};

// One adapter line of a report.
struct ReportAdapter {
  uint32_t ordinal = 0;
  AdapterIdentity identity;
};

// The candidate lines of one adapter ordinal in report order, each written as for adapter 0, with
// LF line ends; `hash` is CandidateSetHash(lines).
struct CandidateSet {
  uint32_t ordinal = 0;
  std::string lines;
  uint64_t hash = 0;
};

// A report as read, ready to be stored.
struct NewReport {
  std::string machine;
  std::string date;  // UTC, "YYYY-MM-DDTHH:MM:SSZ"
  std::string computerName;
  std::string source;                    // the file it came from, as an absolute path
  std::string codepage;                  // the code page its bytes were read in; "" as they are
  std::string note;                      // a manifest's note, such as a ticket number
  std::vector<ReportAdapter> adapters;   // in report order
  std::vector<CandidateSet> candidates;  // by ordinal, ascending; ordinals without lines left out
};

enum class AddResult { Added, AlreadyStored };

struct AddOutcome {
  AddResult result = AddResult::Added;
  int64_t report = 0;  // the stored report (the earlier one when it was already stored)
  // The machine's current report, when the one added lists adapters and shares none with it
  // (another PC of the same name, most often); 0 otherwise.
  int64_t identityChangeFrom = 0;
};

// What became of one report of a run added to a group: its outcome, or what AddToGroup would
// have thrown for it.
struct GroupAdd {
  AddOutcome outcome;
  std::exception_ptr error;
};

struct StoredReport {
  int64_t id = 0;
  std::string machine, date, computerName, source, codepage, note;
  int64_t profile = 0;
  int64_t identityChangeFrom = 0;  // as AddOutcome told it when the report was added
};

struct MachineEntry {
  std::string name;
  size_t reports = 0;
  size_t identityChanges = 0;  // reports that shared no adapter with the current one before them
  StoredReport current;  // the latest by date; of two with one date, the one added last
};

struct ProfileSet {
  uint32_t ordinal = 0;
  int64_t set = 0;
};

// How many machines have a profile on their current report, and how many reports have it, with
// the profile's hardware as the store's ids.
struct ProfileUse {
  int64_t profile = 0;
  size_t machines = 0;
  size_t reports = 0;
  std::vector<std::pair<uint32_t, int64_t>> adapters;  // (ordinal, adapter id), in report order
  std::vector<ProfileSet> sets;                        // by ordinal
};

// An adapter identity and its id in the store.
struct StoredAdapter {
  int64_t id = 0;
  AdapterIdentity identity;
};

struct Profile {
  int64_t id = 0;
  std::vector<ReportAdapter> adapters;  // in report order
  std::vector<ProfileSet> sets;         // by ordinal
};

struct StoredSet {
  int64_t id = 0;
  std::string lines;
};

class FleetStore {
 public:
  virtual ~FleetStore() = default;

  // Stores the report whole, in one transaction, or not at all (StoreError). A report of the same
  // machine, date, computer name and profile is stored once: the second add says AlreadyStored
  // (and keeps the first one's code page and note).
  // Adders into one store at once wait for each other.
  virtual AddOutcome Add(const NewReport& report) = 0;

  // Adding in groups, so that one commit stores many reports: BeginGroup starts a group (and
  // takes the write lock an adder needs); each AddToGroup adds one report under a savepoint of its
  // own, so that a report that fails (StoreError) rolls back alone and the group goes on;
  // CommitGroup stores the group's reports, none of which is stored before it returns. A
  // CommitGroup that fails (StoreError, or OutcomeUnknown when the server may have committed) or
  // an AbandonGroup leaves the store as it was before the group.
  virtual void BeginGroup() = 0;
  virtual AddOutcome AddToGroup(const NewReport& report) = 0;
  virtual void CommitGroup() = 0;
  virtual void AbandonGroup() noexcept = 0;
  // Adds a run of reports to the group, in order, each as AddToGroup adds it; a store that can
  // send them together (one round trip for the run) does. One entry a report, in the run's
  // order; the entries may stop short after a report that failed with trouble of the store's
  // (a StoreError that is not NotStorable), for the caller to decide, as after AddToGroup,
  // whether to hand it the rest.
  virtual std::vector<GroupAdd> AddRunToGroup(const std::vector<const NewReport*>& run) {
    std::vector<GroupAdd> added;
    for (const NewReport* report : run) {
      if (!AddAlone(*report, added)) break;
    }
    return added;
  }

  // Every machine, by name.
  virtual std::vector<MachineEntry> Machines() = 0;
  // One machine's reports, by date (then as added); empty for a machine not in the store.
  virtual std::vector<StoredReport> Reports(const std::string& machine) = 0;
  // The reports added from one file (its absolute path), as added.
  virtual std::vector<StoredReport> ReportsFrom(const std::string& source) = 0;
  // Every report, by machine name, then as Reports gives a machine's: each machine's reports, in
  // one read.
  virtual std::vector<StoredReport> AllReports() = 0;
  // Every profile that some report has, in no particular order; read from counts kept on add and
  // from each profile's one row, so the cost grows with the number of profiles, not of machines.
  virtual std::vector<ProfileUse> ProfileUses() = 0;
  // Every adapter identity the store holds, in no particular order.
  virtual std::vector<StoredAdapter> Adapters() = 0;
  virtual std::vector<Profile> Profiles(const std::vector<int64_t>& ids) = 0;
  virtual std::vector<StoredSet> CandidateSets(const std::vector<int64_t>& ids) = 0;
  // The date and the adapter lines (in report order) of report `id` of one machine; false when
  // the machine has no such report. A store that can read it in one query does.
  virtual bool ReportAdapters(const std::string& machine, int64_t id, std::string& date,
                              std::vector<ReportAdapter>& adapters) {
    for (const StoredReport& report : Reports(machine)) {
      if (report.id != id) continue;
      date = report.date;
      const std::vector<Profile> profiles = Profiles({report.profile});
      adapters = profiles.empty() ? std::vector<ReportAdapter>() : profiles[0].adapters;
      return true;
    }
    return false;
  }

  // Every read between BeginRead and EndRead sees the store as it was at one moment, whatever
  // adders commit meanwhile (one read transaction), so a query's counts and its machines agree.
  // Not around Add. EndRead never fails: a read has nothing to keep.
  virtual void BeginRead() = 0;
  virtual void EndRead() noexcept = 0;

 protected:
  // Adds one report through AddToGroup, its outcome or error appended to `added`; false after
  // trouble of the store's.
  bool AddAlone(const NewReport& report, std::vector<GroupAdd>& added) {
    try {
      added.push_back({AddToGroup(report), nullptr});
      return true;
    } catch (const NotStorable&) {
      added.push_back({{}, std::current_exception()});
      return true;
    } catch (const StoreError&) {
      added.push_back({{}, std::current_exception()});
      return false;
    }
  }
};

// One snapshot for as long as it lives.
class ReadSnapshot {
 public:
  explicit ReadSnapshot(FleetStore& store) : store_(store) { store_.BeginRead(); }
  ~ReadSnapshot() { store_.EndRead(); }
  ReadSnapshot(const ReadSnapshot&) = delete;
  ReadSnapshot& operator=(const ReadSnapshot&) = delete;

 private:
  FleetStore& store_;
};

// Opens the store at `location`. With `create` it is opened to add to, and made when it does not
// exist yet; without, it must exist and is opened for reading only, so that a user who may only
// read it can query it, and nothing the query leaves keeps its owner from adding. Throws
// StoreError.
std::unique_ptr<FleetStore> OpenStore(const std::string& location, bool create);

// The location as a page or a message may show it: a server URL without its password.
std::string ShownLocation(const std::string& location);

}  // namespace fleet
