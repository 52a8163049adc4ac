#pragma once

#include "foundation/value.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace kw {

class TradePlatformService;

// What a permission check of an API key found.
struct PermissionCheckResult {
  bool supported = false;  // false only when the exchange has no permission check
  bool spotEnabled = false;
  bool futuresEnabled = false;
  bool withdrawalsDisabled = false;
  bool spotChecked = false;
  bool futuresChecked = false;
  bool withdrawalChecked = false;
  QString spotMessage;        // why spot is not usable; "" when it is
  QString futuresMessage;     // why futures is not usable; "" when it is
  QString withdrawalMessage;  // why the withdrawal setting is not acceptable

  // The key can trade spot and futures and cannot withdraw.
  bool passes() const {
    return supported && spotEnabled && futuresEnabled && withdrawalsDisabled && spotChecked && futuresChecked &&
           withdrawalChecked;
  }
  bool operator==(const PermissionCheckResult&) const = default;
};

// From an exchange name to its exchange service, and the two key checks
// that go through it. Names are compared exactly ("ByBit", not "Bybit").
class TradePlatformRouter {
 public:
  // Throws kw::Error with the translated "unsupported_platform" for any
  // other name, ServiceNotFound when the exchange's service is missing.
  static TradePlatformService& getService(const QString& platform);

  // The service's key answer unchanged: {"status": 0} when the key is
  // accepted, else a status and a message to show.
  static QCoro::Task<Value> verifyApiKey(SecretText apiKey, SecretText apiPassphrase, SecretText apiSecret,
                                         QString platform);
  // Never fails for an unknown name (an unsupported result); a failure of
  // the exchange service itself reaches the caller.
  static QCoro::Task<PermissionCheckResult> verifyPermissionSteps(SecretText apiKey, SecretText apiPassphrase,
                                                                  SecretText apiSecret, QString platform);
};

}  // namespace kw
