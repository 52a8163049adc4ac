// Whether the current account may be traded on, and the step that asks the
// user to add or repair one.
#include "services/accounts/api_account_service.h"

#include "common/i18n/translation.h"
#include "common/utils/app_alert_dialog.h"
#include "common/values/app_constants.h"
#include "foundation/number_format.h"

#include <cmath>

namespace kw {
namespace {

using Self = ApiAccountService;

// Integers as they are, other numbers truncated, anything else parsed as
// trimmed text (0 when it does not parse).
qint64 readLenientInt(const Value& v) {
  if (v.isInt()) return v.toInt();
  if (v.isReal()) {
    const double d = v.toDouble();
    return std::isfinite(d) ? static_cast<qint64>(std::trunc(d)) : 0;
  }
  if (v.isNull()) return 0;
  return num::tryParseInt(textForm(v).trimmed()).value_or(0);
}

QString trimmedText(const Value& v) {
  if (v.isNull()) return {};
  if (v.isSecret()) return v.revealSecret().trimmed();
  return textForm(v).trimmed();
}

TradingAccountReadiness notReady(TradingAccountRemedy remedy, QString message) {
  return {false, remedy, std::move(message)};
}

}  // namespace

bool ApiAccountService::requiresApiPassphrase(const QString& platform) {
  const QString p = platform.trimmed().toUpper();
  return p == QLatin1String("OKX") || p == QLatin1String("BITGET");
}

std::optional<Value> ApiAccountService::currentTradingAccount() {
  if (const ApiAccountService* service = tryFind<ApiAccountService>()) return service->currentLoggedInAccount();
  const std::vector<Value>& items = AppConstants::apiAccount().items();
  if (items.empty()) return std::nullopt;
  for (const QString& flag : {kIsDefault, kStatus}) {
    for (const Value& v : items) {
      if (readLenientInt(v.value(flag)) == 1) return v.shallowCopy();
    }
  }
  return items.front().shallowCopy();
}

TradingAccountReadiness ApiAccountService::validateTradingAccount(const std::optional<Value>& account) {
  if (!account) return notReady(TradingAccountRemedy::addTradingAccount, tr(QStringLiteral("no_available_accounts")));
  const QString message = trimmedText(account->value(kMessage));
  if (!message.isEmpty()) {
    return notReady(TradingAccountRemedy::fixTradingAccount,
                    tr(QStringLiteral("no_available_accounts_with_detail"), {{QStringLiteral("detail"), message}}));
  }
  const bool missing = trimmedText(account->value(kApiKey)).isEmpty() ||
                       trimmedText(account->value(kApiSecret)).isEmpty() ||
                       (requiresApiPassphrase(trimmedText(account->value(kPlatform))) &&
                        trimmedText(account->value(kApiPassphrase)).isEmpty());
  const Value statusValue = account->value(kStatus);
  const qint64 status = statusValue.isNull() ? 1 : num::tryParseInt(textForm(statusValue)).value_or(1);
  if (status != 0 && !missing) return {true, std::nullopt, QString()};
  return notReady(TradingAccountRemedy::fixTradingAccount,
                  tr(missing ? QStringLiteral("current_account_missing_api_credentials")
                             : QStringLiteral("no_available_accounts")));
}

bool ApiAccountService::hasValidTradingAccount() const { return validateTradingAccount(currentTradingAccount()).ready; }

QCoro::Task<bool> ApiAccountService::ensureTradingAccountReady(QPointer<QObject> context,
                                                               std::function<QCoro::Task<bool>()> addAccount) {
  // A caller without a window still gets the warning; one whose window
  // closed meanwhile does not.
  const bool hadContext = !context.isNull();
  auto windowGone = [&] { return hadContext && context.isNull(); };
  auto readiness = [this]() -> QCoro::Task<TradingAccountReadiness> {
    auto fill = ensureCurrentLoggedInCredentialsLoaded();
    std::optional<Value> account = co_await std::move(fill);
    co_return validateTradingAccount(account ? account : currentTradingAccount());
  };
  auto first = readiness();
  TradingAccountReadiness result = co_await std::move(first);
  if (result.ready) co_return true;
  if (result.remedy == TradingAccountRemedy::addTradingAccount && addAccount) {
    auto add = addAccount();
    const bool added = co_await std::move(add);
    if (!added || windowGone()) co_return false;
    auto again = readiness();
    result = co_await std::move(again);
    if (result.ready) co_return true;
  }
  if (windowGone()) co_return false;
  auto alert = AppAlertDialog::show(context.data(), result.message, AppAlertType::warning,
                                    {.title = QStringLiteral("account_exception")});
  co_await std::move(alert);
  co_return false;
}

}  // namespace kw
