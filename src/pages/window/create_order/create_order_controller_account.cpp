// The order window's account: the current account and its key, the usable
// balance, the order-context prewarm, the symbol's trading rules and the
// reasons an account cannot trade the symbol.
#include "pages/window/create_order/create_order_controller.h"

#include "common/i18n/translation.h"
#include "common/models/symbol_model.h"
#include "common/utils/account_key_utils.h"
#include "common/utils/general_utils.h"
#include "common/utils/trade_platform.h"
#include "common/utils/value_readers.h"
#include "foundation/async.h"
#include "services/accounts/api_account_service.h"
#include "services/market_data/stream_service.h"
#include "services/order/order_service.h"
#include "services/platform/trade_platform_router.h"
#include "services/platform/trade_platform_service.h"
#include "services/settings/config_service.h"
#include "services/settings/order_config_service.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace kw {

namespace {

const QString kOkx = QStringLiteral("OKX");

// The text form of an account field, trimmed; "" when missing.
QString fieldText(const Value& record, const QString& key) {
  const Value field = record.value(key);
  if (field.isNull()) return QString();
  if (field.isString()) return field.stringRef().trimmed();
  return value_readers::valueText(field).trimmed();
}

// A credential of an account record, never as a plain QString beyond here.
SecretText credential(const Value& record, const QString& key) {
  return SecretText(record.value(key).revealSecret().trimmed());
}

// An amount as given: a number directly, anything else through its text.
double amountOf(const Value& amount) {
  if (amount.isNumber()) {
    const double value = amount.toDouble();
    return std::isfinite(value) ? value : 0.0;
  }
  return CreateOrderController::parseNumeric(value_readers::valueText(amount)).value_or(0.0);
}

qint64 storedLever() {
  auto* orders = tryFind<OrderConfigService>();
  return orders ? orders->lever().current() : 10;
}

// The registered OKX service when it answers the spot maximum size.
TradePlatformService* okxSpotMaxSizeService() {
  try {
    TradePlatformService& service = TradePlatformRouter::getService(kOkx);
    return service.answersSpotMaxAvailSize() ? &service : nullptr;
  } catch (const std::exception&) {
    return nullptr;
  }
}

}  // namespace

std::optional<Value> CreateOrderController::resolveCurrentLoginAccount() const {
  auto* accounts = tryFind<ApiAccountService>();
  if (!accounts) return std::nullopt;
  return accounts->currentLoggedInAccount();
}

std::optional<QString> CreateOrderController::resolveCurrentLoginAccountKey() const {
  const std::optional<Value> account = resolveCurrentLoginAccount();
  if (!account) return std::nullopt;
  return AccountKeyUtils::resolve(*account);
}

QString CreateOrderController::resolveCurrentAccountPlatform() const {
  const std::optional<Value> account = resolveCurrentLoginAccount();
  return account ? accountPlatform(*account) : QString();
}

QString CreateOrderController::accountPlatform(const Value& account) {
  return fieldText(account, QStringLiteral("platform"));
}

QString CreateOrderController::resolvePreferredBalanceAsset() const {
  if (isSpotOrder()) return side_.current() == 0 ? suffix_.current() : prefix_.current();
  return suffix_.current();
}

void CreateOrderController::syncAccountBalance() {
  // Whatever an earlier maximum-size request answers is for an earlier
  // context: it must not land on this one.
  ++balanceRequestSeq_;
  const std::optional<Value> account = resolveCurrentLoginAccount();
  if (!account) {
    availableBalance_.set(std::nullopt);
    recalculateDerived(true);
    return;
  }
  const QString platform = fieldText(*account, QStringLiteral("platform")).toUpper();
  const QString market = type_.current();
  if (market == QLatin1String("Spot") && platform == kOkx && okxSpotMaxSizeService()) {
    availableBalance_.set(0.0);  // the exchange's figure follows
  } else {
    const bool strict = market == QLatin1String("Futures") || market == QLatin1String("Spot");
    availableBalance_.set(
        resolveBalanceFromList(account->value(QStringLiteral("balance")), resolvePreferredBalanceAsset(), strict));
  }
  recalculateDerived(true);
  auto platformBalance = syncPlatformSpecificTradableBalance(*account);
  spawn(std::move(platformBalance));
}

QCoro::Task<void> CreateOrderController::syncPlatformSpecificTradableBalance(Value account) {
  if (!isSpotOrder()) co_return;
  if (fieldText(account, QStringLiteral("platform")).toUpper() != kOkx) co_return;
  SecretText apiKey = credential(account, QStringLiteral("apiKey"));
  SecretText apiSecret = credential(account, QStringLiteral("apiSecret"));
  if (apiKey.isEmpty() || apiSecret.isEmpty()) co_return;
  const QString instId = resolveOkxSpotInstId();
  if (instId.isEmpty()) co_return;
  TradePlatformService* service = okxSpotMaxSizeService();
  if (!service) co_return;
  const qint64 seq = ++balanceRequestSeq_;
  const LifetimeGuard guard = lifetime_.guard();
  std::optional<double> answer;
  try {
    auto fetch = service->fetchSpotMaxAvailSize(std::move(apiKey), credential(account, QStringLiteral("apiPassphrase")),
                                                std::move(apiSecret), instId, side_.current() == 0);
    answer = co_await std::move(fetch);
  } catch (const std::exception&) {
    answer.reset();  // a failed request leaves the balance as it is
  }
  if (!guard || balanceRequestSeq_ != seq) co_return;
  if (!answer || !std::isfinite(*answer)) co_return;
  availableBalance_.set(*answer);
  recalculateDerived(true);
}

std::optional<double> CreateOrderController::resolveBalanceFromList(const Value& raw, const QString& preferredAsset,
                                                                    bool strict) {
  const QString preferred = preferredAsset.trimmed().toUpper();
  if (raw.isNull()) return std::nullopt;
  if (raw.isNumber()) {
    const double value = raw.toDouble();
    return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
  }
  if (raw.isString()) return parseNumeric(raw.stringRef());
  if (raw.isMap()) {
    const QString asset = fieldText(raw, QStringLiteral("asset")).toUpper();
    const double value = amountOf(raw.value(QStringLiteral("amount")));
    if (strict && !preferred.isEmpty() && asset != preferred) return 0.0;
    if (value > 0) return value;
    if (!strict || preferred.isEmpty()) return std::nullopt;
    return 0.0;
  }
  if (raw.isList()) {
    std::optional<double> firstPositive;
    for (const Value& entry : raw.asList()) {
      if (!entry.isMap()) continue;
      const double value = amountOf(entry.value(QStringLiteral("amount")));
      if (!(value > 0)) continue;
      const QString asset = fieldText(entry, QStringLiteral("asset")).toUpper();
      if (!preferred.isEmpty() && asset == preferred) return value;
      if (!firstPositive) firstPositive = value;
    }
    if (!strict || preferred.isEmpty()) return firstPositive;
    return 0.0;
  }
  return std::nullopt;
}

QString CreateOrderController::resolveOkxSpotInstId() const {
  const QString symbol = symbol_.current().trimmed().toUpper();
  if (symbol.contains(u'-')) return symbol;
  const QString base = prefix_.current().trimmed().toUpper();
  const QString quote = suffix_.current().trimmed().toUpper();
  if (!base.isEmpty() && !quote.isEmpty()) return base + u'-' + quote;
  return QString();
}

void CreateOrderController::prewarmOrderContext() {
  const std::optional<Value> account = resolveCurrentLoginAccount();
  if (!account) return;
  auto* orders = tryFind<OrderService>();
  if (!orders) return;
  const QString platform = fieldText(*account, QStringLiteral("platform"));
  const QString upper = platform.toUpper();
  const bool futures = type_.current() == QLatin1String("Futures");
  const bool futuresExchange = upper == kOkx || upper == QLatin1String("BYBIT") || upper == QLatin1String("HTX") ||
                               upper == QLatin1String("BITGET");
  if (!futuresExchange) return;
  if (!futures && upper != QLatin1String("BITGET") && upper != QLatin1String("HTX")) return;
  const QString accountKey = AccountKeyUtils::resolve(*account);
  SecretText apiKey = credential(*account, QStringLiteral("apiKey"));
  SecretText apiSecret = credential(*account, QStringLiteral("apiSecret"));
  if (accountKey.isEmpty() || apiKey.isEmpty() || apiSecret.isEmpty()) return;
  const QString symbol = symbol_.current().trimmed().toUpper();
  if (symbol.isEmpty()) return;
  OrderAccount orderAccount{.platform = platform,
                            .apiKey = std::move(apiKey),
                            .apiSecret = std::move(apiSecret),
                            .apiPassphrase = credential(*account, QStringLiteral("apiPassphrase")),
                            .accountKey = accountKey};
  auto preload = orders->preloadOrderContext(std::move(orderAccount),
                                             futures ? std::optional<double>(resolveLever()) : std::nullopt,
                                             futures ? OrderMarketType::futures : OrderMarketType::spot, symbol);
  spawn(std::move(preload));
}

QString CreateOrderController::resolveSymbolPairForValidation() const {
  const QString pair =
      GeneralUtils::normalizeSymbolPair(Value(prefix_.current().trimmed() + suffix_.current().trimmed())).trimmed();
  if (!pair.isEmpty()) return pair;
  return GeneralUtils::normalizeSymbolPair(Value(symbol_.current()));
}

std::vector<std::optional<QString>> CreateOrderController::resolveModeCandidatesForValidation() const {
  std::vector<std::optional<QString>> out;
  const auto add = [&out](const QString& text) {
    if (text.isEmpty()) return;
    for (const auto& existing : out) {
      if (existing == text) return;
    }
    out.emplace_back(text);
  };
  add(mode_.current().value_or(QString()).trimmed().toUpper());
  const QString quote = suffix_.current().trimmed().toUpper();
  add(quote);
  if (quote.endsWith(QLatin1String("USDT"))) add(QStringLiteral("USDT"));
  if (quote.endsWith(QLatin1String("USDC"))) add(QStringLiteral("USDC"));
  if (quote.endsWith(QLatin1String("USD"))) add(QStringLiteral("COIN"));
  out.emplace_back(std::nullopt);
  return out;
}

QString CreateOrderController::normalizeModeLookupValue(const QString& value) {
  const QString upper = value.trimmed().toUpper();
  if (upper.isEmpty()) return QString();
  QString cleaned;
  cleaned.reserve(upper.size());
  for (const QChar c : upper) {
    if ((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')) cleaned.append(c);
  }
  if (cleaned.contains(QLatin1String("USDT"))) return QStringLiteral("USDT");
  if (cleaned.contains(QLatin1String("USDC"))) return QStringLiteral("USDC");
  if (cleaned.contains(QLatin1String("COIN")) || cleaned.endsWith(QLatin1String("USD"))) return QStringLiteral("COIN");
  return cleaned;
}

bool CreateOrderController::matchesFuturesModeCandidates(const SymbolModel& row) const {
  QStringList wanted;
  for (const std::optional<QString>& candidate : resolveModeCandidatesForValidation()) {
    if (!candidate) continue;
    const QString normalized = normalizeModeLookupValue(*candidate);
    if (!normalized.isEmpty()) wanted << normalized;
  }
  if (wanted.isEmpty()) return true;
  QStringList found;
  const QString prefix = row.prefix.value_or(QString());
  const QString suffix = row.suffix.value_or(QString());
  for (const QString& text : {row.mode, suffix, row.symbol, prefix + suffix}) {
    const QString normalized = normalizeModeLookupValue(text);
    if (!normalized.isEmpty()) found << normalized;
  }
  if (found.isEmpty()) return true;
  for (const QString& value : found) {
    if (wanted.contains(value)) return true;
  }
  return false;
}

std::optional<Value> CreateOrderController::resolveSymbolMetaForPlatform(const QString& platform,
                                                                         const QString& pair) const {
  auto* config = tryFind<ConfigService>();
  if (!config) return std::nullopt;
  const std::vector<std::optional<QString>> modes = resolveModeCandidatesForValidation();
  const auto lookUp = [&](const QString& symbol) -> std::optional<Value> {
    for (const std::optional<QString>& mode : modes) {
      if (auto row = config->findSymbolCatalogItem(true, platform, symbol, mode.value_or(QString()))) return row;
    }
    return std::nullopt;
  };
  if (auto row = lookUp(pair)) return row;
  const QString alt = GeneralUtils::normalizeSymbolPair(Value(symbol_.current()));
  if (alt.isEmpty()) return std::nullopt;
  if (auto row = lookUp(alt)) return row;
  return resolveSymbolMetaFromActiveMarketData(platform, pair);
}

std::optional<Value> CreateOrderController::resolveSymbolMetaFromActiveMarketData(const QString& platform,
                                                                                  const QString& pair) const {
  auto* stream = tryFind<StreamService>();
  if (!stream) return std::nullopt;
  const QString exchange = platform.trimmed().toUpper();
  if (exchange.isEmpty() || exchange != ConfigService::resolveActiveExchangePlatform().trimmed().toUpper()) {
    return std::nullopt;
  }
  const auto candidatesOf = [](const QString& symbol) {
    QStringList out;
    for (const QString& candidate : ConfigService::buildSymbolLookupCandidates(symbol)) {
      const QString key = candidate.trimmed().toUpper();
      if (!key.isEmpty()) out << key;
    }
    return out;
  };
  const QStringList keys = candidatesOf(pair);
  if (keys.isEmpty()) return std::nullopt;
  for (const SymbolModel& row : stream->marketData().items()) {
    const QString symbol = row.symbol.trimmed();
    const QString prefix = row.prefix.value_or(QString()).trimmed();
    const QString suffix = row.suffix.value_or(QString()).trimmed();
    QStringList rowKeys;
    if (!symbol.isEmpty()) rowKeys << candidatesOf(symbol);
    if (!(prefix + suffix).isEmpty()) rowKeys << candidatesOf(prefix + suffix);
    const bool shared = std::any_of(rowKeys.cbegin(), rowKeys.cend(), [&](const QString& k) { return keys.contains(k); });
    if (!shared || !matchesFuturesModeCandidates(row)) continue;
    return Value::object({{QStringLiteral("platform"), platform.trimmed()},
                          {QStringLiteral("type"), QStringLiteral("Futures")},
                          {QStringLiteral("mode"), row.mode.trimmed().toUpper()},
                          {QStringLiteral("symbol"), symbol.isEmpty() ? pair : symbol.toUpper()},
                          {QStringLiteral("prefix"), prefix.toUpper()},
                          {QStringLiteral("suffix"), suffix.toUpper()}});
  }
  return std::nullopt;
}

std::optional<Value> CreateOrderController::resolveSpotSymbolMetaForPlatform(const QString& platform,
                                                                             const QString& pair) const {
  auto* config = tryFind<ConfigService>();
  if (!config) return std::nullopt;
  if (auto row = config->findSymbolCatalogItem(false, platform, pair)) return row;
  const QString alt = GeneralUtils::normalizeSymbolPair(Value(symbol_.current()));
  if (alt.isEmpty()) return std::nullopt;
  return config->findSymbolCatalogItem(false, platform, alt);
}

SymbolPrecision CreateOrderController::resolveSymbolPrecision() const {
  const ConfigService* config = tryFind<ConfigService>();
  if (!config) return {};
  QString platform = resolveCurrentAccountPlatform();
  if (platform.isEmpty()) platform = ConfigService::resolveActiveExchangePlatform();
  const bool spot = isSpotOrder();
  const QString pair = resolveSymbolPairForValidation();
  const QString key = QString::number(config->symbolCatalogRevision(!spot)) + u'|' + (spot ? u'S' : u'F') + platform +
                      u'|' + pair + u'|' + symbol_.current() + u'|' + mode_.current().value_or(QString());
  if (precisionMemo_.key == key) return precisionMemo_.precision;
  const std::optional<Value> row =
      spot ? resolveSpotSymbolMetaForPlatform(platform, pair) : resolveSymbolMetaForPlatform(platform, pair);
  precisionMemo_ = {key, row ? SymbolPrecision::ofRow(*row) : SymbolPrecision{}};
  return precisionMemo_.precision;
}

std::optional<qint64> CreateOrderController::resolveSymbolMaxLever(const QString& platform, const Value& row) {
  return TradePlatform::symbolMaxLever(row, platform);
}

Value CreateOrderController::resolveAccountDisableReasonMap(const std::vector<Value>& accounts) const {
  Value reasons = Value::map();
  if (accounts.empty()) return reasons;
  const bool futures = type_.current() == QLatin1String("Futures");
  if (!futures && type_.current() != QLatin1String("Spot")) return reasons;
  const QString pair = resolveSymbolPairForValidation();
  if (pair.isEmpty()) return reasons;
  auto* config = tryFind<ConfigService>();
  for (const Value& account : accounts) {
    const QString key = AccountKeyUtils::resolve(account);
    const QString platform = fieldText(account, QStringLiteral("platform"));
    if (key.isEmpty() || platform.isEmpty()) continue;
    QStringList found;
    // Without a row of the exchange its rules have not arrived: nothing is
    // sent on a guess of tick and step.
    const bool hasCatalog = config && config->hasSymbolCatalogForPlatform(platform, futures);
    if (!hasCatalog) {
      found << tr(QStringLiteral("symbol_rules_not_loaded"), {{QStringLiteral("symbol"), pair.toUpper()}});
    } else if (futures) {
      const qint64 lever = storedLever();
      if (const std::optional<Value> row = resolveSymbolMetaForPlatform(platform, pair)) {
        const std::optional<qint64> max = resolveSymbolMaxLever(platform, *row);
        if (max && *max > 0 && *max < lever) {
          found << tr(QStringLiteral("current_leverage_exceeds_max"),
                      {{QStringLiteral("selected"), QString::number(lever)}, {QStringLiteral("max"), QString::number(*max)}});
        }
      } else {
        found << tr(QStringLiteral("unsupported_futures_pair"), {{QStringLiteral("pair"), pair.toUpper()}});
      }
    } else {
      if (!resolveSpotSymbolMetaForPlatform(platform, pair)) {
        found << tr(QStringLiteral("unsupported_spot_pair"), {{QStringLiteral("pair"), pair.toUpper()}});
      }
    }
    if (!found.isEmpty()) reasons.insert(key, found.join(QStringLiteral("；")));
  }
  return reasons;
}

std::optional<QString> CreateOrderController::resolveCurrentAccountDisableReason() const {
  const std::optional<Value> account = resolveCurrentLoginAccount();
  if (!account) return std::nullopt;
  const Value reasons = resolveAccountDisableReasonMap({*account});
  const QString text = fieldText(reasons, AccountKeyUtils::resolve(*account));
  if (text.isEmpty()) return std::nullopt;
  return text;
}

bool CreateOrderController::canSubmitSpotOrder() const {
  if (!isSpotOrder()) return false;
  const std::optional<QString> key = resolveCurrentLoginAccountKey();
  if (!key || key->trimmed().isEmpty()) return false;
  const std::optional<QString> reason = resolveCurrentAccountDisableReason();
  return !reason || reason->trimmed().isEmpty();
}

}  // namespace kw
