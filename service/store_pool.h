#pragma once

// The service's connections to its store: opened as requests need them, at most one per request
// at a time, and kept for the next. A store that failed under a request is dropped, not kept.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "fleet/fleet_store.h"

namespace service {

class StorePool {
 public:
  explicit StorePool(std::string location) : location_(std::move(location)) {}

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

  std::string location_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<fleet::FleetStore>> idle_;
};

}  // namespace service
