/*
 * Asks an exchange to set a symbol's leverage and reduces the outcome to a yes or no for the
 * caller. Checks that need no request come first, then the wait, then the owner's guard and the
 * context are tested before an answer is read or an alert shown.
 */
#include "pages/window/futures_leverage_request.h"

#include "common/i18n/translation.h"
#include "common/utils/app_alert_dialog.h"
#include "foundation/async.h"
#include "services/platform/trade_platform_router.h"
#include "services/platform/trade_platform_service.h"

namespace kw {

namespace {

// The registered service of the exchange, blanks and case aside.
TradePlatformService* serviceLike(const QString& platform) {
  // The lookup uses the registration's own spelling, so " ABC " finds a service registered as
  // "abc".
  for (const TradePlatformRegistration& registration : TradePlatformRouter::registrations()) {
    if (registration.platform.compare(platform.trimmed(), Qt::CaseInsensitive) == 0) {
      return TradePlatformRouter::installedService(registration.platform);
    }
  }
  return nullptr;
}

}  // namespace

// The parameters are taken by value so that the coroutine frame keeps them through the wait;
// references could outlive the caller's objects.
QCoro::Task<bool> requestFuturesLeverage(LifetimeGuard guard, QPointer<QWidget> context, Value account,
                                         QString platform, QString symbol, int leverage) {
  if (!TradePlatformRouter::setsFuturesLeverage(platform)) co_return true;
  TradePlatformService* exchange = serviceLike(platform);
  if (exchange == nullptr || !exchange->answersFuturesLeverage()) {
    spawn(AppAlertDialog::show(context.data(), QStringLiteral("please_retry_later"), AppAlertType::warning,
                               {.title = QStringLiteral("invalid_leverage")}));
    co_return false;
  }
  SecretText apiKey(account.value(QStringLiteral("apiKey")).revealSecret().trimmed());
  SecretText apiSecret(account.value(QStringLiteral("apiSecret")).revealSecret().trimmed());
  auto setting = exchange->setFuturesLeverage(std::move(apiKey), std::move(apiSecret), std::move(symbol), leverage);
  const Value answer = co_await std::move(setting);
  if (!guard || context.isNull()) co_return false;
  if (answer.value(QStringLiteral("success")).toBool()) co_return true;
  // Null is tested on the value itself, so the fallback does not depend on how textForm() writes a
  // null.
  QString message = textForm(answer.value(QStringLiteral("message"))).trimmed();
  if (answer.value(QStringLiteral("message")).isNull() || message.isEmpty()) message = tr(QStringLiteral("please_retry_later"));
  spawn(AppAlertDialog::show(context.data(), message, AppAlertType::warning,
                             {.title = QStringLiteral("invalid_leverage")}));
  co_return false;
}

}  // namespace kw
