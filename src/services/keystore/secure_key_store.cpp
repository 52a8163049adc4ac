#include "services/keystore/secure_key_store.h"

#include "foundation/damaged_file_error.h"
#include "services/keystore/keychain_secure_key_store.h"

#include <mutex>

namespace kw {
namespace {

std::mutex storeMutex;
std::shared_ptr<SecureKeyStore> installedStore;
std::shared_ptr<SecureKeyStore> processStore;

}  // namespace

void SecureStoreRead::throwFailure(const QString& prefix) const {
  if (!damagedFile.isEmpty()) throw DamagedFileError(damagedFile, prefix + error);
  throw SecureStoreUnavailableError(prefix + error);
}

std::shared_ptr<SecureKeyStore> secureKeyStore() {
  std::lock_guard lock(storeMutex);
  if (installedStore) return installedStore;
  // Made at the first use, so the environment's fallback switch is read then.
  if (!processStore) processStore = KeychainSecureKeyStore::forThisProcess();
  return processStore;
}

void installSecureKeyStore(std::shared_ptr<SecureKeyStore> store) {
  std::lock_guard lock(storeMutex);
  installedStore = std::move(store);
}

}  // namespace kw
