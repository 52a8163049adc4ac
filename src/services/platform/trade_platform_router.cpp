/*
 * Keeps one process-wide table of exchange registrations, answers lookups from it, and runs the
 * two API key checks against an exchange's service. Lookups of services and frame readers need the
 * exact name, while those for trading rules and order factories ignore case and outer blanks. The
 * table and the fallback candle role are function-local statics without a lock, changed by install
 * and uninstall alone. Both key checks first pass through getService and a test that the service
 * can check keys, and a permission answer is then turned into per-market flags and messages.
 */
#include "services/platform/trade_platform_router.h"

#include "services/platform/exchange_service.h"

#include "common/i18n/translation.h"
#include "common/utils/trade_platform.h"
#include "common/utils/utility_service_bridge.h"
#include "foundation/errors.h"
#include "foundation/number_format.h"
#include "foundation/service_registry.h"
#include "services/platform/trade_platform_service.h"
#include "services/platform/unavailable_trade_platform_service.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace kw {
namespace {

// verifyPermissionSteps compares these exactly, so "Bybit" or "BINANCE" ends in its unsupported
// result, although registrationLike would find such a name.
const QString kBinance = QStringLiteral("Binance");
const QString kByBit = QStringLiteral("ByBit");
const QString kOkx = QStringLiteral("OKX");
const QString kBitget = QStringLiteral("Bitget");
const QString kHtx = QStringLiteral("HTX");

// The exchange's service, refusing one that cannot reach its exchange yet:
// its made-up rejection must not be stored on the account as the
// exchange's verdict.
TradePlatformService& reachableService(const QString& platform) {
  TradePlatformService& service = TradePlatformRouter::getService(platform);
  // The pointer form of the cast gives null for a service that is no ExchangeService, such as a
  // fake in a test; that one is returned without the question below.
  const auto* exchange = dynamic_cast<const ExchangeService*>(&service);
  if (exchange && !exchange->checksApiKeys()) {
    throw Error(QStringLiteral("[api-key] the %1 exchange service is not available").arg(platform));
  }
  return service;
}

// A truth value as given, numbers by "not 0", anything else by its trimmed,
// lower-cased text being "true", "1" or "yes".
bool readBool(const Value& v) {
  if (v.isBool()) return v.toBool();
  // Numbers and texts follow different rules: the number 2 reads true, the text "2" reads false.
  if (v.isNumber()) return v.toDouble() != 0;
  if (v.isNull()) return false;
  const QString text = textForm(v).trimmed().toLower();
  return text == QLatin1String("true") || text == QLatin1String("1") || text == QLatin1String("yes");
}

// An integer as given, other numbers truncated, anything else parsed as
// trimmed text; none when there is no integer.
std::optional<qint64> readInt(const Value& v) {
  if (v.isInt()) return v.toInt();
  if (v.isReal()) {
    const double d = v.toDouble();
    // Converting NaN or infinity to an integer is undefined in C++, so both count as no integer
    // before the cast. A finite 1.9 gives 1 and -1.9 gives -1.
    if (!std::isfinite(d)) return std::nullopt;
    return static_cast<qint64>(std::trunc(d));
  }
  if (v.isNull()) return std::nullopt;
  const QString text = textForm(v).trimmed();
  if (text.isEmpty()) return std::nullopt;
  return num::tryParseInt(text);
}

// Built on the first call, so it is ready however early a registration arrives. Callers get the
// live vector itself: adding or erasing an entry can invalidate pointers and references into it.
std::vector<TradePlatformRegistration>& installed() {
  static std::vector<TradePlatformRegistration> registrations;
  return registrations;
}

// The platform of the last registration that asked to be the fallback source.
QString& fallbackPlatform() {
  static QString platform;
  return platform;
}

// Exact, case-sensitive match. The pointer aims into the live table, so use it at once and don't
// keep it across an install, an uninstall or a co_await.
const TradePlatformRegistration* registrationOf(const QString& platform) {
  for (const TradePlatformRegistration& registration : installed()) {
    if (registration.platform == platform) return &registration;
  }
  return nullptr;
}

// The same, blanks and case aside ("BYBIT" is "ByBit").
const TradePlatformRegistration* registrationLike(const QString& platform) {
  // Only the name asked for is trimmed; registered names are compared as stored. If two differ in
  // case alone, the earlier registration wins.
  const QString name = platform.trimmed();
  for (const TradePlatformRegistration& registration : installed()) {
    if (registration.platform.compare(name, Qt::CaseInsensitive) == 0) return &registration;
  }
  return nullptr;
}

// Supported but with no checked flag set, so passes() is false and the same text explains all
// three parts.
PermissionCheckResult uncheckedResult(const QString& message) {
  const QString m = message.trimmed();
  PermissionCheckResult r;
  r.supported = true;
  r.spotMessage = m;
  r.futuresMessage = m;
  r.withdrawalMessage = m;
  return r;
}

// Goes from refusal to unreadable answer to flags, and the exchange's own message, when not blank,
// wins over the fallbacks except for withdrawals.
PermissionCheckResult readPermissionAnswer(const Value& answer, const QString& spotFallback,
                                           const QString& futuresFallback) {
  const Value messageValue = answer.value(QStringLiteral("message"));
  const QString message = messageValue.isNull() ? QString() : textForm(messageValue).trimmed();
  const std::optional<qint64> status = readInt(answer.value(QStringLiteral("status")));
  // A missing or unreadable status is no refusal: the answer is then judged by its permission
  // flags.
  if (status && *status != 0) {
    return uncheckedResult(message.isEmpty() ? tr(QStringLiteral("permission_check_failed")) : message);
  }
  const QString spotKey = QStringLiteral("enableSpotAndMarginTrading");
  const QString futuresKey = QStringLiteral("enableFutures");
  const QString withdrawalsKey = QStringLiteral("enableWithdrawals");
  // One of the three keys is enough to go on; a spot or futures key that is absent then reads as
  // not enabled.
  if (!answer.contains(spotKey) && !answer.contains(futuresKey) && !answer.contains(withdrawalsKey)) {
    return uncheckedResult(message.isEmpty() ? tr(QStringLiteral("permission_check_invalid_result")) : message);
  }
  PermissionCheckResult r;
  r.supported = true;
  r.spotChecked = true;
  r.futuresChecked = true;
  r.withdrawalChecked = true;
  r.spotEnabled = readBool(answer.value(spotKey));
  r.futuresEnabled = readBool(answer.value(futuresKey));
  // Inverted, because a key passes only when it cannot withdraw: enableWithdrawals true gives
  // withdrawalsDisabled false, and passes() fails.
  r.withdrawalsDisabled = !readBool(answer.value(withdrawalsKey));
  if (!r.spotEnabled) r.spotMessage = message.isEmpty() ? spotFallback : message;
  if (!r.futuresEnabled) r.futuresMessage = message.isEmpty() ? futuresFallback : message;
  if (!r.withdrawalsDisabled) r.withdrawalMessage = tr(QStringLiteral("disable_withdrawal_permission_required"));
  return r;
}

}  // namespace

void TradePlatformRouter::install(TradePlatformRegistration registration) {
  // Settled before the registration is moved from below, since its name is still needed here. If A
  // and then B ask for the role, B holds it; installing B again without the flag clears it, and A
  // does not get it back.
  if (registration.fallbackCandleSource) {
    fallbackPlatform() = registration.platform;
  } else if (fallbackPlatform() == registration.platform) {
    fallbackPlatform().clear();
  }
  std::vector<TradePlatformRegistration>& registrations = installed();
  for (TradePlatformRegistration& existing : registrations) {
    if (existing.platform != registration.platform) continue;
    // Assigning in place keeps the exchange's position in registrations().
    existing = std::move(registration);
    return;
  }
  registrations.push_back(std::move(registration));
}

void TradePlatformRouter::uninstall(const QString& platform) {
  if (fallbackPlatform() == platform) fallbackPlatform().clear();
  std::erase_if(installed(), [&](const TradePlatformRegistration& r) { return r.platform == platform; });
}

// Returns a copy, so a caller can loop over it while registrations change.
std::vector<TradePlatformRegistration> TradePlatformRouter::registrations() { return installed(); }

std::unique_ptr<MarketFrameReader> TradePlatformRouter::makeMarketFrameReader(const QString& platform) {
  const TradePlatformRegistration* registration = registrationOf(platform);
  return registration && registration->marketFrameReader ? registration->marketFrameReader() : nullptr;
}

FuturesQuantityRule TradePlatformRouter::futuresQuantityRuleOf(const QString& platform) {
  const TradePlatformRegistration* registration = registrationLike(platform);
  return registration ? registration->futuresQuantityRule : FuturesQuantityRule();
}

bool TradePlatformRouter::setsFuturesLeverage(const QString& platform) {
  const TradePlatformRegistration* registration = registrationLike(platform);
  return registration && registration->setsFuturesLeverage;
}

bool TradePlatformRouter::refreshesAfterSubmit(const QString& platform, bool futures) {
  const TradePlatformRegistration* registration = registrationLike(platform);
  // An unknown exchange gets true, matching the registration's own defaults, so its lists are read
  // again after an order.
  if (!registration) return true;
  return futures ? registration->refreshAfterFuturesSubmit : registration->refreshAfterSpotSubmit;
}

OrderModifyPathsFactory TradePlatformRouter::orderModifyPathsOf(const QString& platform) {
  const TradePlatformRegistration* registration = registrationLike(platform);
  return registration ? registration->orderModifyPaths : OrderModifyPathsFactory();
}

EntryTpSlHoldFactory TradePlatformRouter::entryTpSlHoldOf(const QString& platform) {
  const TradePlatformRegistration* registration = registrationLike(platform);
  return registration ? registration->entryTpSlHold : EntryTpSlHoldFactory();
}

bool TradePlatformRouter::isRegistered(const QString& platform) { return registrationOf(platform) != nullptr; }

TradePlatformService* TradePlatformRouter::installedService(const QString& platform) {
  const TradePlatformRegistration* registration = registrationOf(platform);
  // The function is tested before the call because calling an empty std::function throws. Its own
  // answer may still be null.
  return registration && registration->service ? registration->service() : nullptr;
}

QString TradePlatformRouter::fallbackSourcePlatform() { return fallbackPlatform(); }

TradePlatformService* TradePlatformRouter::fallbackSource() {
  const QString platform = fallbackSourcePlatform();
  // Null also when the role is held but that exchange's service is not there at the moment.
  return platform.isEmpty() ? nullptr : installedService(platform);
}

TradePlatformService& TradePlatformRouter::getService(const QString& platform) {
  // Either test is enough, so a registered name outside the known exchanges, such as a test's
  // fake, gets through.
  if (!TradePlatform::isExchangeName(platform) && !registrationOf(platform)) {
    throw Error(tr(QStringLiteral("unsupported_platform"), {{QStringLiteral("platform"), platform}}));
  }
  // The service comes from the bridge, not from the registration's service function that
  // installedService calls.
  TradePlatformService* service = UtilityServiceBridge::tradePlatformService(platform);
  if (!service) throw ServiceNotFound(("Service not found: exchange service " + platform).toStdString());
  return *service;
}

QCoro::Task<Value> TradePlatformRouter::verifyApiKey(SecretText apiKey, SecretText apiPassphrase,
                                                     SecretText apiSecret, QString platform) {
  TradePlatformService& service = reachableService(platform);
  // The order changes here: this method takes key, passphrase, secret, and the service takes key,
  // secret, passphrase. All three share one type, so the compiler would not notice a swap.
  auto task = service.verifyApiKey(std::move(apiKey), std::move(apiSecret), std::move(apiPassphrase));
  co_return co_await std::move(task);
}

QCoro::Task<PermissionCheckResult> TradePlatformRouter::verifyPermissionSteps(SecretText apiKey,
                                                                              SecretText apiPassphrase,
                                                                              SecretText apiSecret,
                                                                              QString platform) {
  // Holds a translation key, not a text; it is translated only once the exchange has answered.
  QString spotFallback;
  bool withPassphrase = false;
  if (platform == kBinance || platform == kHtx) {
    spotFallback = QStringLiteral("spot_margin_trading_permission_not_enabled");
  } else if (platform == kBitget) {
    spotFallback = QStringLiteral("spot_trading_not_enabled_short");
    withPassphrase = true;
  } else if (platform == kByBit) {
    spotFallback = QStringLiteral("spot_trading_permission_not_enabled");
  } else if (platform == kOkx) {
    spotFallback = QStringLiteral("spot_trading_permission_not_enabled");
    withPassphrase = true;
  } else {
    const QString unsupported = tr(QStringLiteral("platform_permission_verification_not_supported"));
    PermissionCheckResult r;
    r.spotMessage = unsupported;
    r.futuresMessage = unsupported;
    r.withdrawalMessage = unsupported;
    // Returns before any service is looked up, so an unknown name gives a result with supported
    // false where getService would throw.
    co_return r;
  }
  TradePlatformService& service = reachableService(platform);
  // Exchanges without a passphrase are not handed one.
  SecretText passphrase = withPassphrase ? std::move(apiPassphrase) : SecretText();
  // Unlike verifyApiKey, this call takes the passphrase before the secret.
  auto task = service.verifyApiPermissions(std::move(apiKey), std::move(passphrase), std::move(apiSecret));
  const Value answer = co_await std::move(task);
  co_return readPermissionAnswer(answer, tr(spotFallback),
                                 tr(QStringLiteral("futures_trading_permission_not_enabled")));
}

}  // namespace kw
