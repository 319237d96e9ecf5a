#pragma once

// The service's connections to its store: opened as requests (and the committer of uploads, for a
// group) need them, at most one per request or group at a time, and kept for the next. A store
// that failed under a request or a group is dropped, not kept.
//
// An SQLite file removed or replaced while the service runs would go on taking reports into the
// file its connections hold open, lost at the stop, and answer that they were stored: each borrow
// first looks for the file the service opened, and refuses while another or none is at its name.

#include <sys/types.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "fleet/fleet_store.h"

namespace service {

class StorePool {
 public:
  explicit StorePool(std::string location);

  class Lease {
   public:
    Lease(StorePool& pool, std::unique_ptr<fleet::FleetStore> store) : pool_(pool), store_(std::move(store)) {}
    Lease(Lease&&) = default;
    ~Lease() { pool_.Return(std::move(store_), failed_); }
    fleet::FleetStore& operator*() { return *store_; }
    fleet::FleetStore* operator->() { return store_.get(); }
    // The store failed: it is closed, not kept.
    void Failed() { failed_ = true; }

   private:
    StorePool& pool_;
    std::unique_ptr<fleet::FleetStore> store_;
    bool failed_ = false;
  };

  // Throws fleet::StoreError.
  Lease Borrow(bool create = false);
  const std::string& location() const { return location_; }

 private:
  void Return(std::unique_ptr<fleet::FleetStore> store, bool failed);
  // Throws unless the file the service opened is at its name; with the mutex held.
  void CheckFile();

  std::string location_;
  bool file_;  // an SQLite file, not a server
  // The file's device and inode, once opened.
  bool seen_ = false;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  std::mutex mutex_;
  std::vector<std::unique_ptr<fleet::FleetStore>> idle_;
};

}  // namespace service
