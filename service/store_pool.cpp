/*
 * Lends connections to the store: Borrow hands out an idle one or opens another, and the Lease's
 * destructor brings it back through Return. The mutex guards the idle list and the noted identity
 * of the store file, which CheckFile compares at each borrow.
 */
#include "service/store_pool.h"

#include <sys/stat.h>

#include "fleet/postgres_store.h"

namespace service {

StorePool::StorePool(std::string location)
    : location_(std::move(location)), file_(!fleet::IsPostgresLocation(location_)) {}

void StorePool::CheckFile() {
  if (!file_) return;
  struct stat now {};
  const bool there = stat(location_.c_str(), &now) == 0;
  if (!seen_) {
    if (!there) return;  // the first borrow makes it
    seen_ = true;
    device_ = now.st_dev;
    inode_ = now.st_ino;
    return;
  }
  if (there && now.st_dev == device_ && now.st_ino == inode_) return;
  throw fleet::StoreError(location_ + (there ? ": another file has replaced the store" : ": the store file has been removed") +
                          " while the service runs; nothing is stored until the file it opened is back at its name "
                          "(or the service is started again)");
}

StorePool::Lease StorePool::Borrow(bool create) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    CheckFile();
    if (!idle_.empty()) {
      std::unique_ptr<fleet::FleetStore> store = std::move(idle_.back());
      idle_.pop_back();
      return Lease(*this, std::move(store));
    }
  }
  // Opened without the mutex, so a slow open does not hold up other borrowers or returns.
  Lease lease(*this, fleet::OpenStore(location_, create));
  const std::lock_guard<std::mutex> lock(mutex_);
  CheckFile();  // the file the first open made is the one looked for from now on
  return lease;
}

void StorePool::Return(std::unique_ptr<fleet::FleetStore> store, bool failed) {
  // A lease that was moved from comes here with a null store. A failed one is destroyed with the
  // parameter.
  if (store == nullptr || failed) return;
  const std::lock_guard<std::mutex> lock(mutex_);
  idle_.push_back(std::move(store));
}

}  // namespace service
