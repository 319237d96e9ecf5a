#pragma once

// An uploaded report: read as the reader reads a file (any encoding it accepts), refused whole
// with the reader's reasons, else checked against the studio's requirements and stored once (by
// the committer of its store, in a group with the uploads that come at the same time).

#include <string>
#include <vector>

#include "fleet/fleet_store.h"
#include "report_reader/report_check.h"
#include "service/group_committer.h"

namespace service {

struct Upload {
  std::string bytes;
  std::string source;   // the name the client gave the file ("" for none)
  std::string machine;  // "" for the report's computer name
  std::string ticket;   // a ticket or contact: the machine is "TICKET (COMPUTER NAME)"
  std::string date;     // "" for the time of the upload
};

// NotStored: the store failed and nothing was stored; MayBeStored: the store's answer to the
// commit was lost (or the service stopped first), so the report may be stored or not.
enum class UploadResult { Stored, AlreadyStored, Refused, BadRequest, NotStored, MayBeStored };

struct UploadAnswer {
  UploadResult result = UploadResult::Refused;
  // Refused, bad, not stored or unsure: why, for a person, one reason a line.
  std::vector<std::string> reasons;
  // Stored (or already): the record and the check.
  fleet::AddOutcome outcome;
  std::string machine, date;
  report_reader::CheckReading reading;
  report_reader::CheckResult check;
};

// Reads and checks an upload. Refused or BadRequest is the answer; otherwise (Stored for now)
// `report` is what to hand to the committer, and TellStored completes the answer.
UploadAnswer ReadUpload(const requirements::RequirementList& requirements, const Upload& upload,
                        fleet::NewReport& report);

// The answer, once the committer has told what became of the report. Throws std::runtime_error
// when the service itself failed.
void TellStored(UploadAnswer& answer, const StoreAnswer& stored);

// The check's document as `capscout-report check --json` writes it, with what was stored.
report_reader::Json UploadJson(const UploadAnswer& answer);

// "the graphics card 'Old Card' has pixel shader 1.4; the program needs 2.0", one a miss.
std::vector<std::string> PlainMisses(const UploadAnswer& answer);

}  // namespace service
