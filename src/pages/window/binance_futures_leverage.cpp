#include "pages/window/binance_futures_leverage.h"

#include "common/i18n/translation.h"
#include "common/utils/app_alert_dialog.h"
#include "foundation/async.h"
#include "services/platform/trade_platform_router.h"
#include "services/platform/trade_platform_service.h"

namespace kw {

QCoro::Task<bool> setBinanceFuturesLeverage(LifetimeGuard guard, QPointer<QWidget> context, Value account,
                                            QString symbol, int leverage) {
  TradePlatformService* binance = TradePlatformRouter::installedService(QStringLiteral("Binance"));
  if (binance == nullptr || !binance->answersFuturesLeverage()) {
    spawn(AppAlertDialog::show(context.data(), QStringLiteral("please_retry_later"), AppAlertType::warning,
                               {.title = QStringLiteral("invalid_leverage")}));
    co_return false;
  }
  SecretText apiKey(account.value(QStringLiteral("apiKey")).revealSecret().trimmed());
  SecretText apiSecret(account.value(QStringLiteral("apiSecret")).revealSecret().trimmed());
  auto setting = binance->setFuturesLeverage(std::move(apiKey), std::move(apiSecret), std::move(symbol), leverage);
  const Value answer = co_await std::move(setting);
  if (!guard || context.isNull()) co_return false;
  if (answer.value(QStringLiteral("success")).toBool()) co_return true;
  QString message = textForm(answer.value(QStringLiteral("message"))).trimmed();
  if (answer.value(QStringLiteral("message")).isNull() || message.isEmpty()) message = tr(QStringLiteral("please_retry_later"));
  spawn(AppAlertDialog::show(context.data(), message, AppAlertType::warning,
                             {.title = QStringLiteral("invalid_leverage")}));
  co_return false;
}

}  // namespace kw
