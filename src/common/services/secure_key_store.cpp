#include "common/services/secure_key_store.h"

#include <mutex>

namespace kw {
namespace {

std::mutex storeMutex;
std::shared_ptr<SecureKeyStore> installedStore;

}  // namespace

std::shared_ptr<SecureKeyStore> secureKeyStore() {
  std::lock_guard lock(storeMutex);
  return installedStore;
}

void installSecureKeyStore(std::shared_ptr<SecureKeyStore> store) {
  std::lock_guard lock(storeMutex);
  installedStore = std::move(store);
}

}  // namespace kw
