#pragma once

#include "foundation/errors.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>

namespace kw {

// The store could not answer: no keyring on this machine (and the fallback
// file not allowed), or a keyring that is there but refused or failed
// (locked, a dismissed prompt). Told apart by its type, not its text.
class SecureStoreUnavailableError : public Error {
 public:
  using Error::Error;
};

// What a read of the secure key store found. A missing entry and a store
// that could not answer are different things: only the first may lead to a
// new key.
struct SecureStoreRead {
  enum class Status { found, notFound, failed };
  Status status = Status::notFound;
  QString value;  // the entry's text when found
  QString error;  // why the store failed, when it did (never the value)
  // The file (or folder) that failed the read because it cannot be trusted
  // or parsed; empty when the keyring itself could not answer.
  QString damagedFile;

  static SecureStoreRead found(QString value) { return {Status::found, std::move(value), {}, {}}; }
  static SecureStoreRead notFound() { return {Status::notFound, {}, {}, {}}; }
  static SecureStoreRead failed(QString error, QString damagedFile = {}) {
    return {Status::failed, {}, std::move(error), std::move(damagedFile)};
  }

  // The error of a failed read, with prefix before its text: a
  // DamagedFileError naming damagedFile, else SecureStoreUnavailableError.
  [[noreturn]] void throwFailure(const QString& prefix = {}) const;
};

// The operating system's secure key store (the keyring, with its fallback
// file where the environment allows it). Entries are small texts: the master
// key of the stored credentials, the login token.
class SecureKeyStore {
 public:
  virtual ~SecureKeyStore() = default;
  virtual QCoro::Task<SecureStoreRead> read(QString entry) = 0;
  // Throws when the entry could not be written: SecureStoreUnavailableError
  // when the keyring cannot take it, DamagedFileError for a fallback file
  // that cannot be trusted.
  virtual QCoro::Task<void> write(QString entry, QString value) = 0;
  // Removes the entry; a missing entry is no error. Throws as write() does
  // when the store could not remove it.
  virtual QCoro::Task<void> remove(QString entry) = 0;
};

// The process's store. The keyring store unless one was installed (tests
// install an in-memory one).
std::shared_ptr<SecureKeyStore> secureKeyStore();
void installSecureKeyStore(std::shared_ptr<SecureKeyStore> store);

}  // namespace kw
