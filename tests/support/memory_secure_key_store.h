#pragma once

#include "foundation/errors.h"
#include "foundation/scheduler.h"
#include "services/keystore/secure_key_store.h"

#include <map>
#include <memory>

namespace kw::test {

// The secure store in memory, with switches for a store that cannot answer
// and a delay on the manual scheduler.
class MemorySecureKeyStore : public SecureKeyStore {
 public:
  QCoro::Task<SecureStoreRead> read(QString entry) override {
    ++reads;
    if (readDelayMs > 0) co_await scheduler().delay(readDelayMs);
    if (failReads) co_return SecureStoreRead::failed(QStringLiteral("keyring locked"));
    auto it = entries.find(entry);
    if (it == entries.end()) co_return SecureStoreRead::notFound();
    co_return SecureStoreRead::found(it->second);
  }
  QCoro::Task<void> write(QString entry, QString value) override {
    ++writes;
    if (failWrites) throw SecureStoreUnavailableError(QStringLiteral("keyring refused the write"));
    entries[entry] = value;
    co_return;
  }
  QCoro::Task<void> remove(QString entry) override {
    ++removes;
    if (failWrites) throw SecureStoreUnavailableError(QStringLiteral("keyring refused the removal"));
    entries.erase(entry);
    co_return;
  }

  std::map<QString, QString> entries;
  bool failReads = false;
  bool failWrites = false;
  qint64 readDelayMs = 0;
  int reads = 0;
  int writes = 0;
  int removes = 0;
};

// Installs an in-memory store as the process's store for one test.
class ScopedMemorySecureKeyStore {
 public:
  ScopedMemorySecureKeyStore() : store_(std::make_shared<MemorySecureKeyStore>()) { installSecureKeyStore(store_); }
  ~ScopedMemorySecureKeyStore() { installSecureKeyStore(nullptr); }
  MemorySecureKeyStore& operator*() const { return *store_; }
  MemorySecureKeyStore* operator->() const { return store_.get(); }
  const std::shared_ptr<MemorySecureKeyStore>& shared() const { return store_; }

 private:
  std::shared_ptr<MemorySecureKeyStore> store_;
};

}  // namespace kw::test
