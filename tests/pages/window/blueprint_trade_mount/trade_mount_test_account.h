#pragma once

#include "services/accounts/api_account_service.h"

namespace kw::test {

// The current account as the account service caches it: Binance id 7,
// "main", with its key and secret already loaded.
inline Value currentBinanceAccount() {
  return Value::object({{ApiAccountService::kId, 7},
                        {ApiAccountService::kPlatform, QStringLiteral("Binance")},
                        {ApiAccountService::kName, QStringLiteral("main")},
                        {ApiAccountService::kIsDefault, 1},
                        {ApiAccountService::kApiKey, Value::secret(QStringLiteral("key"))},
                        {ApiAccountService::kApiSecret, Value::secret(QStringLiteral("secret"))}});
}

}  // namespace kw::test
