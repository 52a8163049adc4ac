#pragma once

#include "services/keystore/keyring_backend.h"
#include "services/keystore/secret_fallback_file.h"
#include "services/keystore/secure_key_store.h"

#include <memory>
#include <optional>

namespace kw {

// The secure key store over the keyring, with the fallback file where the
// environment allows it:
// - a read asks the keyring, then the fallback file; a value found only in
//   the file moves into the keyring as soon as the keyring answers;
// - "not found" only when the keyring says so (or no keyring exists at
//   all) and the file says so too; a keyring that is there but fails, or a
//   file that cannot be read, gives failed;
// - a write goes to the keyring, and to the file only when no keyring
//   answers; a removal clears both.
// Without the fallback every keyring failure reaches the caller (a failed
// read, or SecureStoreUnavailableError from a write or removal).
class KeychainSecureKeyStore : public SecureKeyStore {
 public:
  // fallback: the file to use where no keyring answers; none where that is not allowed.
  KeychainSecureKeyStore(std::shared_ptr<KeyringBackend> keyring, std::optional<QString> fallbackPath);

  // The store of this process: QtKeychain, and the default fallback file when
  // KWELT_SECRET_FALLBACK=1.
  static std::shared_ptr<KeychainSecureKeyStore> forThisProcess();
  static bool fallbackAllowedByEnvironment();

  QCoro::Task<SecureStoreRead> read(QString entry) override;
  QCoro::Task<void> write(QString entry, QString value) override;
  QCoro::Task<void> remove(QString entry) override;

 private:
  void noteFallbackInUse();

  std::shared_ptr<KeyringBackend> keyring_;
  std::optional<SecretFallbackFile> fallback_;
  bool warned_ = false;
};

}  // namespace kw
