#pragma once

// What the service answers at each path: the customer's pages, the API under /api/v1/, the
// team's pages under /fleet, the health check and the service's own files.

#include <string>

#include "requirements/requirement.h"
#include "service/http_server.h"
#include "service/group_committer.h"
#include "service/store_pool.h"

namespace service {

struct Service {
  StorePool* store = nullptr;
  GroupCommitter* committer = nullptr;  // stores the uploads, in groups
  requirements::RequirementList requirements;  // the studio's, checked on every upload
  std::string teamSecret;    // empty: the team's pages and the query API are closed
  std::string uploadSecret;  // empty: uploads are open
  bool tls = false;
  const HttpServer* server = nullptr;  // for the health check while stopping
};

Response Route(const Service& service, const Request& request);

}  // namespace service
