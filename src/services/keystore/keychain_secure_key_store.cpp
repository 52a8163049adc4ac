/*
 * Keeps secrets in the operating system's keyring and, when a fallback path was given, in a file
 * for the times no keyring answers. Reads, writes and removals each ask the keyring first, and the
 * status of its answer decides whether the file is consulted, changed or left alone.
 */
#include "services/keystore/keychain_secure_key_store.h"

#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "services/keystore/qt_keychain_backend.h"

namespace kw {

using Status = KeyringAnswer::Status;

KeychainSecureKeyStore::KeychainSecureKeyStore(std::shared_ptr<KeyringBackend> keyring,
                                               std::optional<QString> fallbackPath)
    : keyring_(std::move(keyring)) {
  if (fallbackPath) fallback_.emplace(std::move(*fallbackPath));
}

// Surrounding spaces are ignored, so " 1 " allows the fallback, while "true", "01" or an unset
// variable does not.
bool KeychainSecureKeyStore::fallbackAllowedByEnvironment() {
  return qEnvironmentVariable("KWELT_SECRET_FALLBACK").trimmed() == QLatin1String("1");
}

std::shared_ptr<KeychainSecureKeyStore> KeychainSecureKeyStore::forThisProcess() {
  std::optional<QString> fallback;
  if (fallbackAllowedByEnvironment()) fallback = SecretFallbackFile::defaultPath();
  return std::make_shared<KeychainSecureKeyStore>(std::make_shared<QtKeychainBackend>(), std::move(fallback));
}

// Logs once per store object. It dereferences fallback_, so callers must have checked that there
// is one.
void KeychainSecureKeyStore::noteFallbackInUse() {
  if (warned_) return;
  warned_ = true;
  debugPrint(QStringLiteral("[secure-store][fallback] no keyring answers; secrets are kept in the file ") +
             fallback_->path());
}

QCoro::Task<SecureStoreRead> KeychainSecureKeyStore::read(QString entry) {
  const KeyringAnswer fromKeyring = co_await keyring_->read(entry);
  if (fromKeyring.ok()) co_return SecureStoreRead::found(fromKeyring.value);
  if (!fallback_) {
    if (fromKeyring.status == Status::notFound) co_return SecureStoreRead::notFound();
    co_return SecureStoreRead::failed(fromKeyring.error);
  }

  const SecureStoreRead fromFile = fallback_->read(entry);
  if (fromFile.status == SecureStoreRead::Status::failed) co_return fromFile;
  if (fromFile.status == SecureStoreRead::Status::found) {
    // Failed and absent both end here: the value is served and stays in the file, as the move
    // below needs a keyring that answered not found.
    if (fromKeyring.status != Status::notFound) {
      noteFallbackInUse();
      co_return fromFile;
    }
    // The keyring answers now: the value moves there.
    const KeyringAnswer moved = co_await keyring_->write(entry, fromFile.value);
    // The file's copy goes only after the keyring has stored the value, so a failed move loses
    // nothing and the next read tries again.
    if (moved.ok()) {
      try {
        fallback_->remove(entry);
      } catch (const Error& e) {
        debugPrint(QStringLiteral("[secure-store][fallback] moved an entry into the keyring but could not "
                                  "drop it from the file: ") + e.text());
      }
    }
    co_return fromFile;
  }
  // Neither holds it; a keyring that is there but failed may still hold it.
  if (fromKeyring.status == Status::failed) co_return SecureStoreRead::failed(fromKeyring.error);
  if (fromKeyring.status == Status::absent) noteFallbackInUse();
  co_return SecureStoreRead::notFound();
}

QCoro::Task<void> KeychainSecureKeyStore::write(QString entry, QString value) {
  const KeyringAnswer answer = co_await keyring_->write(entry, value);
  if (answer.ok()) {
    // An older copy left in the file must not come back when the keyring is away.
    if (fallback_) {
      try {
        fallback_->remove(entry);
      } catch (const Error& e) {
        debugPrint(QStringLiteral("[secure-store][fallback] could not drop an older copy from the file: ") + e.text());
      }
    }
    co_return;
  }
  // A keyring that failed may still hold an older value, which later reads would prefer to the
  // file's, so only an absent one sends the write to the file.
  if (!fallback_ || answer.status != Status::absent) throw SecureStoreUnavailableError(answer.error);
  noteFallbackInUse();
  fallback_->write(entry, value);
}

QCoro::Task<void> KeychainSecureKeyStore::remove(QString entry) {
  const KeyringAnswer answer = co_await keyring_->remove(entry);
  // Failed stops here with the file untouched; absent goes on, so an entry kept in the file can
  // still be removed.
  if (!answer.ok() && (!fallback_ || answer.status != Status::absent)) {
    throw SecureStoreUnavailableError(answer.error);
  }
  if (fallback_) fallback_->remove(entry);
}

}  // namespace kw
