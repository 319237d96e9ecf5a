#pragma once

// The customer's pages: what to do and the form to send the report, and the answer.

#include <string>

#include "requirements/requirement.h"
#include "service/upload.h"

namespace service {

// `csrf` goes in the form as the cookie holds it; `askToken` adds the upload token's field.
std::string CustomerPage(const std::string& csrf, bool askToken,
                         const requirements::RequirementList& requirements);

// The verdict, each miss in plain words and the receipt; or, for a refused file, the reasons
// and that nothing was stored.
std::string AnswerPage(const UploadAnswer& answer);

}  // namespace service
