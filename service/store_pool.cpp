#include "service/store_pool.h"

namespace service {

StorePool::Lease StorePool::Borrow(bool create) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!idle_.empty()) {
      std::unique_ptr<fleet::FleetStore> store = std::move(idle_.back());
      idle_.pop_back();
      return Lease(*this, std::move(store));
    }
  }
  return Lease(*this, fleet::OpenStore(location_, create));
}

void StorePool::Return(std::unique_ptr<fleet::FleetStore> store, bool failed) {
  if (store == nullptr || failed) return;
  const std::lock_guard<std::mutex> lock(mutex_);
  idle_.push_back(std::move(store));
}

}  // namespace service
