#include "pages/window/blueprint_trade_mount/blueprint_trade_mount_accounts.h"

#include "common/i18n/translation.h"
#include "common/utils/account_key_utils.h"
#include "foundation/service_registry.h"
#include "pages/window/blueprint_trade_mount/blueprint_trade_mount_request.h"
#include "services/accounts/api_account_service.h"
#include "services/settings/config_service.h"

namespace kw {

QString tradeMountAccountKeyFromMap(const std::optional<Value>& account) {
  if (!account) return {};
  const QString key = account->value(QStringLiteral("accountKey")).toString().trimmed();
  if (!key.isEmpty()) return key;
  return AccountKeyUtils::resolve(*account);
}

std::optional<BlueprintTradeMount> findExistingTradeMountForTarget(const QString& accountKey,
                                                                   const QString& marketType,
                                                                   const std::vector<BlueprintTradeMount>& mounts,
                                                                   const QString& symbol,
                                                                   const QString& excludeMountId) {
  const QString targetSymbol = normalizeMountSymbol(symbol);
  const QString targetMarket = normalizeMountMarketType(marketType);
  const QString targetAccount = accountKey.trimmed();
  const QString excluded = excludeMountId.trimmed();
  if (targetAccount.isEmpty()) return std::nullopt;
  for (const BlueprintTradeMount& mount : mounts) {
    if (!excluded.isEmpty() && mount.id == excluded) continue;
    const QString mountAccount = mount.accountKey.trimmed();
    if (mountAccount.isEmpty()) continue;
    if (!AccountKeyUtils::keysReferToSameAccount(mountAccount, targetAccount, mount.accountPlatform)) continue;
    if (normalizeMountSymbol(mount.symbol) != targetSymbol) continue;
    if (name(mount.marketType) != targetMarket) continue;
    return mount;
  }
  return std::nullopt;
}

QCoro::Task<std::optional<Value>> currentTradeMountAccount() {
  auto* accounts = tryFind<ApiAccountService>();
  if (accounts == nullptr) co_return std::nullopt;
  auto loaded = accounts->ensureCurrentLoggedInCredentialsLoaded();
  co_return co_await std::move(loaded);
}

std::optional<Value> tradeMountAccountSnapshot() {
  const auto* accounts = tryFind<ApiAccountService>();
  if (accounts == nullptr) return std::nullopt;
  return accounts->currentLoggedInAccount();
}

QString resolveMountAccountPlatform(const std::optional<Value>& account) {
  const QString platform = account ? account->value(QStringLiteral("platform")).toString().trimmed() : QString();
  if (!platform.isEmpty()) return platform;
  if (tryFind<ConfigService>() == nullptr) return {};
  return ConfigService::resolveActiveExchangePlatform().trimmed();
}

QString mountMarketLabel(const QString& marketType) {
  return tr(normalizeMountMarketType(marketType) == QLatin1String("spot") ? QStringLiteral("spot_label")
                                                                           : QStringLiteral("futures_label"));
}

}  // namespace kw
