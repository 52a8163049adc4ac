#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>

namespace kw {

// What a read of the secure key store found. A missing entry and a store
// that could not answer are different things: only the first may lead to a
// new key.
struct SecureStoreRead {
  enum class Status { found, notFound, failed };
  Status status = Status::notFound;
  QString value;  // the entry's text when found
  QString error;  // why the store failed, when it did (never the value)

  static SecureStoreRead found(QString value) { return {Status::found, std::move(value), {}}; }
  static SecureStoreRead notFound() { return {Status::notFound, {}, {}}; }
  static SecureStoreRead failed(QString error) { return {Status::failed, {}, std::move(error)}; }
};

// The operating system's secure key store (the keyring, with its fallback
// file where the environment allows it). Entries are small texts: the master
// key of the stored credentials, the login token.
class SecureKeyStore {
 public:
  virtual ~SecureKeyStore() = default;
  virtual QCoro::Task<SecureStoreRead> read(QString entry) = 0;
  // Throws when the entry could not be written.
  virtual QCoro::Task<void> write(QString entry, QString value) = 0;
  // Removes the entry; a missing entry is no error. Throws when the store
  // could not remove it.
  virtual QCoro::Task<void> remove(QString entry) = 0;
};

// The process's store. The keyring store unless one was installed (tests
// install an in-memory one).
std::shared_ptr<SecureKeyStore> secureKeyStore();
void installSecureKeyStore(std::shared_ptr<SecureKeyStore> store);

}  // namespace kw
