#pragma once

#include "services/keystore/keyring_backend.h"

namespace kw {

// The keyring through QtKeychain (the Secret Service or KWallet on Linux).
// QtKeychain reports most failures as "unknown error"; when one comes and no
// keyring service is on the session bus, the answer is absent rather than
// failed.
class QtKeychainBackend : public KeyringBackend {
 public:
  static inline const QString kServiceName = QStringLiteral("com.kwelt.desktop");

  explicit QtKeychainBackend(QString serviceName = kServiceName);

  QCoro::Task<KeyringAnswer> read(QString entry) override;
  QCoro::Task<KeyringAnswer> write(QString entry, QString value) override;
  QCoro::Task<KeyringAnswer> remove(QString entry) override;

  // Whether a keyring service runs or can be started on the session bus.
  static QCoro::Task<bool> keyringServiceOnSessionBus();

 private:
  QString serviceName_;
};

}  // namespace kw
