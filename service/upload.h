#pragma once

// An uploaded report: read as the reader reads a file (any encoding it accepts), refused whole
// with the reader's reasons, else stored once and checked against the studio's requirements.

#include <string>
#include <vector>

#include "fleet/fleet_store.h"
#include "report_reader/report_check.h"
#include "service/store_pool.h"

namespace service {

struct Upload {
  std::string bytes;
  std::string source;   // the name the client gave the file ("" for none)
  std::string machine;  // "" for the report's computer name
  std::string ticket;   // a ticket or contact: the machine is "TICKET (COMPUTER NAME)"
  std::string date;     // "" for the time of the upload
};

enum class UploadResult { Stored, AlreadyStored, Refused, BadRequest };

struct UploadAnswer {
  UploadResult result = UploadResult::Refused;
  // Refused or bad: why, for a person, one reason a line.
  std::vector<std::string> reasons;
  // Stored (or already): the record and the check.
  fleet::AddOutcome outcome;
  std::string machine, date;
  report_reader::CheckReading reading;
  report_reader::CheckResult check;
};

// Throws fleet::StoreError when the store fails; nothing of the report is then stored.
UploadAnswer TakeUpload(StorePool& pool, const requirements::RequirementList& requirements,
                        const Upload& upload);

// The check's document as `capscout-report check --json` writes it, with what was stored.
report_reader::Json UploadJson(const UploadAnswer& answer);

// "the graphics card 'Old Card' has pixel shader 1.4; the program needs 2.0", one a miss.
std::vector<std::string> PlainMisses(const UploadAnswer& answer);

}  // namespace service
