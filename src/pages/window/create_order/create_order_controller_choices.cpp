// The order window's choices and computed values: order types, time in
// force, the TP/SL offer, quantity units, the percent slider, the derived
// values, the lever dialog and number formatting.
#include "pages/window/create_order/create_order_controller.h"

#include "common/i18n/translation.h"
#include "common/utils/number_format_utils.h"
#include "common/utils/trade_platform.h"
#include "common/utils/value_readers.h"
#include "services/settings/config_service.h"
#include "services/settings/order_config_service.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace kw {

namespace {

constexpr qint64 kMinLever = 1;
constexpr qint64 kMaxLever = 125;
constexpr double kSpotFeeRate = 0.001;

qint64 clampLever(qint64 lever) { return std::clamp(lever, kMinLever, kMaxLever); }

qint64 storedLever() {
  auto* orders = tryFind<OrderConfigService>();
  return orders ? orders->lever().current() : 10;
}

QString upperKind(const std::optional<QString>& orderType) { return orderType.value_or(QString()).trimmed().toUpper(); }

bool isStopLossKind(const QString& upper) {
  return upper == QLatin1String("MARKET_STOP_LOSS") || upper == QLatin1String("LIMIT_STOP_LOSS");
}

// The exchange-table row named exactly as the data-source setting.
Value dataSourceRow() {
  auto* config = tryFind<ConfigService>();
  const QString source = config ? config->defaultDataSource().current() : TradePlatform::dataSourceSetting();
  const Value rows = TradePlatform::platformRows();
  for (const Value& row : rows.asList()) {
    const Value& name = row.get(QStringLiteral("name"));
    if (name.isString() && name.stringRef() == source) return row;
  }
  return Value();
}

}  // namespace

// --- Order types, time in force, TP/SL offer.

std::vector<Value> CreateOrderController::resolveOrderTypeOptions() const {
  const Value row = dataSourceRow();
  if (row.isNull()) return {};
  const Value list =
      row.value(type_.current() == QLatin1String("Futures") ? QStringLiteral("futures_order_type")
                                                             : QStringLiteral("spot_order_type"));
  std::vector<Value> out;
  for (const Value& entry : list.asList()) {
    if (entry.isMap()) out.push_back(entry);
  }
  return out;
}

void CreateOrderController::setOrderType(const std::optional<QString>& value) {
  if (!value || value->trimmed().isEmpty()) return;
  const QString next = value->trimmed();
  const bool wasStop = isStopLossKind(upperKind(orderType_.current()));
  const bool isStop = isStopLossKind(next.toUpper());
  if (orderType_.current() == next) return;
  orderType_.set(next);
  if (isStop && !wasStop) {
    triggerPriceInput_->clear();
    takeProfitInput_->clear();
    stopLossInput_->clear();
    tpSlEnabled_.set(false);
  }
  syncTpSlAvailability();
}

QStringList CreateOrderController::resolveTimeInForceOptions() const {
  const Value row = dataSourceRow();
  QStringList out;
  for (const Value& entry : row.value(QStringLiteral("time_in_force")).asList()) {
    const QString text = value_readers::valueText(entry).trimmed();
    if (!text.isEmpty()) out << text;
  }
  return out;
}

void CreateOrderController::syncOrderTypeSelection() {
  QStringList values;
  for (const Value& entry : resolveOrderTypeOptions()) {
    QString text;
    for (const char* key : {"value", "name"}) {
      const Value field = entry.value(QLatin1String(key));
      if (!field.isNull()) {
        text = value_readers::valueText(field);
        break;
      }
    }
    if (!text.trimmed().isEmpty()) values << text;
  }
  if (values.isEmpty()) {
    orderType_.set(std::nullopt);
    return;
  }
  const std::optional<QString>& current = orderType_.current();
  if (current && values.contains(*current)) return;
  setOrderType(values.first());
}

void CreateOrderController::syncTimeInForceSelection() {
  const QStringList options = resolveTimeInForceOptions();
  if (options.isEmpty()) {
    timeInForce_.set(std::nullopt);
    return;
  }
  const std::optional<QString>& current = timeInForce_.current();
  if (current && options.contains(*current)) return;
  timeInForce_.set(options.first());
}

void CreateOrderController::syncTpSlAvailability() {
  if (shouldShowTpSlCheckbox() && shouldShowSpotTpSlInputsSection()) return;
  if (tpSlEnabled_.current()) tpSlEnabled_.set(false);
}

bool CreateOrderController::shouldShowTpSlCheckbox() const {
  if (hideSpotTpSlCheckboxByOrderType()) return false;
  if (isCurrentAccountHtx() && (isSpotOrder() || isStopLossOrderTypeSelected())) return false;
  return true;
}

bool CreateOrderController::shouldShowSpotTpSlInputsSection() const {
  if (shouldHideSpotTpSlOption()) return false;
  return tpSlEnabled_.current();
}

bool CreateOrderController::isSpotStopLossOrderType() const { return isSpotOrder() && isStopLossOrderTypeSelected(); }

bool CreateOrderController::isStopLossOrderTypeSelected() const { return isStopLossKind(upperKind(orderType_.current())); }

bool CreateOrderController::shouldHideSpotTpSlOption() const {
  if (!isSpotOrder() || !isStopLossOrderTypeSelected()) return false;
  const QString platform = resolveCurrentAccountPlatform().toUpper();
  return platform == QLatin1String("BINANCE") || platform == QLatin1String("BYBIT") ||
         platform == QLatin1String("BITGET");
}

bool CreateOrderController::hideSpotTpSlCheckboxByOrderType() const {
  if (!isSpotOrder()) return false;
  if (shouldHideSpotTpSlOption()) return true;
  return upperKind(orderType_.current()) == QLatin1String("MARKET") && !isCurrentAccountOkx();
}

bool CreateOrderController::isCurrentAccountHtx() const {
  return resolveCurrentAccountPlatform().toUpper() == QLatin1String("HTX");
}

bool CreateOrderController::isCurrentAccountOkx() const {
  return resolveCurrentAccountPlatform().toUpper() == QLatin1String("OKX");
}

bool CreateOrderController::isLimitLikeOrderType() const {
  const QString kind = orderType_.current().value_or(QString()).trimmed();
  return kind == QLatin1String("LIMIT") || kind == QLatin1String("LIMIT_STOP_LOSS");
}

// --- Quantity, percent and derived values.

QString CreateOrderController::quantityUnitLabel() const {
  const QString unit = quantityUnit_.current().trimmed();
  if (unit == prefix_.current() || unit == suffix_.current()) return unit;
  return suffix_.current();
}

QString CreateOrderController::spotQuantityDefaultUnit() const {
  if (isSpotOrder()) return isSpotNotionalInputMode() ? suffix_.current() : prefix_.current();
  return suffix_.current();
}

bool CreateOrderController::isSpotNotionalInputMode() const {
  if (!isSpotOrder()) return false;
  const QString kind = upperKind(orderType_.current());
  if (kind == QLatin1String("LIMIT") || isStopLossKind(kind)) return true;
  return kind == QLatin1String("MARKET") && side_.current() == 0;
}

QString CreateOrderController::spotQuantityMainLabel() const {
  return tr(isSpotNotionalInputMode() ? QStringLiteral("turnover") : QStringLiteral("quantity"));
}

void CreateOrderController::setQuantityUnitMode(const QString& unit) {
  const QString next = unit.trimmed();
  const QString current = quantityUnitLabel();
  if (next.isEmpty() || next == current) return;
  if (quantityPercent_.current() > 0 && spotEditSource_ == SpotEditSource::percent) {
    quantityUnit_.set(next);
    recalculateDerived(true);
    return;
  }
  const double price = resolveOrderPrice();
  double converted = quantity_.current();
  if (price > 0 && converted > 0) {
    if (current == suffix_.current() && next == prefix_.current()) {
      converted /= price;
    } else if (current == prefix_.current() && next == suffix_.current()) {
      converted *= price;
    }
  }
  quantityUnit_.set(next);
  if (converted != quantity_.current()) {
    setQuantityInput(converted);
    quantity_.set(converted);
    hasQuantity_.set(!quantityInput_->text().trimmed().isEmpty());
  }
  syncQuantityPercentFromInput(quantity_.current());
  recalculateDerived(false);
}

void CreateOrderController::onQuantityPercentChanged(double percent) {
  const double pct = std::isfinite(percent) ? std::clamp(percent, 0.0, 100.0) : 0.0;
  quantityPercent_.set(pct);
  const double q = calcQuantityByPercent(pct);
  applyingPercentQuantity_ = true;
  setQuantityInput(q);
  quantity_.set(q);
  hasQuantity_.set(true);
  spotEditSource_ = SpotEditSource::percent;
  applyingPercentQuantity_ = false;
  recalculateDerived(false);
}

void CreateOrderController::syncSpotQuantityUnitMode() {
  if (!isSpotOrder()) return;
  const QString current = quantityUnit_.current().trimmed();
  const QString fallback = spotQuantityDefaultUnit().trimmed();
  if (fallback.isEmpty()) return;
  const bool valid = current == prefix_.current() || current == suffix_.current();
  const QString key = spotContextKey();
  const bool changed = key != lastSpotContextKey_;
  if (!valid || lastSpotContextKey_.isEmpty() || (changed && current == spotDefaultUnit_)) {
    if (current != fallback) {
      if (valid) {
        setQuantityUnitMode(fallback);
      } else {
        quantityUnit_.set(fallback);
      }
    }
  }
  lastSpotContextKey_ = key;
  spotDefaultUnit_ = fallback;
}

void CreateOrderController::syncQuantityPercentFromInput(double quantity) {
  const double x = std::isfinite(quantity) ? quantity : 0.0;
  if (x <= 0) {
    quantityPercent_.set(0.0);
    return;
  }
  const double full = calcQuantityByPercent(100);
  if (!(full > 0)) {
    quantityPercent_.set(0.0);
    return;
  }
  const double pct = std::clamp(x / full * 100.0, 0.0, 100.0);
  if (std::abs(pct - quantityPercent_.current()) > 1e-6) quantityPercent_.set(pct);
}

void CreateOrderController::setQuantityInput(double quantity) {
  const QString text = formatValue(quantity);
  applyingQuantityText_ = true;
  quantityInput_->setText(text);
  applyingQuantityText_ = false;
}

double CreateOrderController::calcQuantityByPercent(double percent) const {
  const std::optional<double> balance = availableBalance_.current();
  if (!balance || !(*balance > 0)) return 0;
  const double price = resolveOrderPrice();
  const double part = *balance * percent / 100.0;
  const QString unit = quantityUnitLabel();
  if (!isSpotOrder()) return notionalToQuantity(unit, part * resolveLever(), price).value_or(0.0);
  if (side_.current() == 0) {
    if (unit == suffix_.current()) return part;
    return price > 0 ? part / price : 0.0;
  }
  if (unit == prefix_.current()) return part;
  return price > 0 ? part * price : 0.0;
}

std::optional<double> CreateOrderController::notionalToQuantity(const QString& unit, double notional,
                                                                double price) const {
  if (unit == suffix_.current()) return notional;
  if (price > 0) return notional / price;
  return std::nullopt;
}

std::optional<double> CreateOrderController::unitToBaseQuantity(const QString& unit, double value, double price) const {
  if (!(value > 0)) return std::nullopt;
  if (unit == prefix_.current()) return value;
  if (price > 0) return value / price;
  return std::nullopt;
}

std::optional<double> CreateOrderController::toDisplayOpenQuantity(std::optional<double> quantity) const {
  if (!quantity) return std::nullopt;
  if (quantityUnitLabel() == prefix_.current()) return quantity;
  const double price = resolveOrderPrice();
  if (price > 0) return *quantity * price;
  return std::nullopt;
}

void CreateOrderController::recalculateDerived(bool syncQuantityFromPercent) {
  const std::optional<double> balance = availableBalance_.current();
  const double price = resolveOrderPrice();
  const double lever = resolveLever();
  if (isSpotOrder() || !balance) {
    maxOpenLong_.set(std::nullopt);
    maxOpenShort_.set(std::nullopt);
  } else {
    const std::optional<double> open = notionalToQuantity(prefix_.current(), *balance * lever, price);
    maxOpenLong_.set(open);
    maxOpenShort_.set(open);
  }
  if (syncQuantityFromPercent && quantityPercent_.current() > 0 && balance &&
      spotEditSource_ == SpotEditSource::percent) {
    const double q = calcQuantityByPercent(quantityPercent_.current());
    applyingPercentQuantity_ = true;
    setQuantityInput(q);
    quantity_.set(q);
    hasQuantity_.set(true);
    applyingPercentQuantity_ = false;
  } else if (hasQuantity_.current()) {
    syncQuantityPercentFromInput(quantity_.current());
  }
  if (hasQuantity_.current()) {
    buyQuantity_.set(quantity_.current());
    sellQuantity_.set(quantity_.current());
  } else {
    buyQuantity_.set(std::nullopt);
    sellQuantity_.set(std::nullopt);
  }
}

double CreateOrderController::resolveOrderPrice() const {
  if (isLimitLikeOrderType()) {
    const std::optional<double> typed = parseNumeric(priceInput_->text().trimmed());
    if (typed && *typed > 0) return *typed;
  }
  return resolveEffectivePrice();
}

double CreateOrderController::resolveLever() const {
  if (isSpotOrder()) return 1;
  return double(clampLever(storedLever()));
}

double CreateOrderController::resolveSpotMaxTradableBaseQuantity() const {
  if (!isSpotOrder()) return 0;
  const double balance = availableBalance_.current().value_or(0.0);
  if (!(balance > 0)) return 0;
  if (side_.current() == 1) return balance;
  const double price = resolveOrderPrice();
  return price > 0 ? balance / price : 0.0;
}

double CreateOrderController::resolveSpotTradableDisplayQuantity() const {
  const double base = resolveSpotMaxTradableBaseQuantity();
  if (!isSpotOrder()) return base;
  if (!(base > 0)) return 0;
  if (side_.current() == 0) return base;
  const double price = resolveOrderPrice();
  return price > 0 ? base * price : 0.0;
}

QString CreateOrderController::resolveSpotTradableDisplayAsset() const {
  if (isSpotOrder()) return side_.current() == 1 ? suffix_.current() : prefix_.current();
  return prefix_.current();
}

double CreateOrderController::resolveSpotEstimatedFee() const {
  if (!isSpotOrder()) return 0;
  double q = quantity_.current();
  if (!(q > 0)) q = parseNumeric(quantityInput_->text().trimmed()).value_or(0.0);
  if (!(q > 0)) return 0;
  const double price = resolveOrderPrice();
  if (!(price > 0)) return 0;
  const std::optional<double> base = unitToBaseQuantity(quantityUnitLabel(), q, price);
  if (!base || !(*base > 0)) return 0;
  return *base * price * resolveSpotFeeRate();
}

QString CreateOrderController::spotEstimatedFeeRateLabel() const {
  return QString::number(resolveSpotFeeRate() * 100.0, 'f', 2) + u'%';
}

double CreateOrderController::resolveSpotFeeRate() const { return kSpotFeeRate; }

// --- Spot TP/SL units and the trigger-price source.

void CreateOrderController::setSpotProfitUnitMode(const QString& unit) {
  spotProfitUnitMode_.set(normalizeSpotTpSlUnit(unit));
}

void CreateOrderController::setSpotStopLossUnitMode(const QString& unit) {
  spotStopLossUnitMode_.set(normalizeSpotTpSlUnit(unit));
}

QString CreateOrderController::spotProfitUnitLabel() const {
  return normalizeSpotTpSlUnit(spotProfitUnitMode_.current());
}

QString CreateOrderController::spotStopLossUnitLabel() const {
  return normalizeSpotTpSlUnit(spotStopLossUnitMode_.current());
}

bool CreateOrderController::isSpotTpSlPercentUnit(const QString& unit) {
  return unit.trimmed().toUpper() == QLatin1String("PERCENT");
}

void CreateOrderController::syncSpotTpSlUnitMode() {
  if (!isSpotOrder()) return;
  spotProfitUnitMode_.set(normalizeSpotTpSlUnit(spotProfitUnitMode_.current()));
  spotStopLossUnitMode_.set(normalizeSpotTpSlUnit(spotStopLossUnitMode_.current()));
}

QString CreateOrderController::normalizeSpotTpSlUnit(const QString& unit) const {
  const QString text = unit.trimmed();
  const QString percent = QStringLiteral("PERCENT");
  if (text.toUpper() == percent || text == tr(QStringLiteral("percentage_label")) || text == QLatin1String("%")) {
    return percent;
  }
  const QString quote = suffix_.current().trimmed();
  return quote.isEmpty() ? percent : quote;
}

void CreateOrderController::setTriggerPriceType(const QString& value) {
  const QString text = value.trimmed();
  if (text.isEmpty()) return;
  const bool mark = text == QLatin1String("mark") || text == tr(QStringLiteral("mark_price"));
  triggerPriceType_.set(mark ? QStringLiteral("mark") : QStringLiteral("latest"));
}

// --- Lever dialog.

void CreateOrderController::initLeverDialog() {
  const qint64 stored = storedLever();
  tempLever_.set(stored);
  leverInput_->setText(QString::number(stored));
}

void CreateOrderController::updateTempLever(qint64 lever) {
  const qint64 clamped = clampLever(lever);
  tempLever_.set(clamped);
  leverInput_->setText(QString::number(clamped));
}

void CreateOrderController::syncTempLeverFromInput(const QString& text) {
  bool ok = false;
  const qint64 lever = text.trimmed().toLongLong(&ok);
  if (!ok) return;
  tempLever_.set(clampLever(lever));
}

QCoro::Task<bool> CreateOrderController::confirmLeverDialog(QWidget* context) {
  if (leverSubmitting_.current()) co_return false;
  const qint64 current = clampLever(storedLever());
  const qint64 target = resolveTempLeverForSubmit();
  if (target == current) co_return true;
  leverSubmitting_.set(true);
  const LifetimeGuard guard = lifetime_.guard();
  bool prepared = false;
  try {
    auto preparation = prepareExchangeLeverageForManualOrder(context, target);
    prepared = co_await std::move(preparation);
    if (prepared && guard) {
      if (auto* orders = tryFind<OrderConfigService>()) {
        auto store = orders->updateLever(target);
        co_await std::move(store);
      }
    }
  } catch (...) {
    if (guard) leverSubmitting_.set(false);
    throw;
  }
  if (guard) leverSubmitting_.set(false);
  co_return prepared;
}

// --- Formatting.

QString CreateOrderController::formatValue(std::optional<double> value, int precision, const QString& emptyText) {
  if (!value || !std::isfinite(*value)) return emptyText;
  static const QRegularExpression trailingZeros(QStringLiteral("\\.?0+$"));
  QString text = QString::number(*value, 'f', std::max(precision, 0));
  // Only zeros after the decimal point are trailing zeros ("100" stays).
  if (text.contains(u'.')) text.remove(trailingZeros);
  if (text.isEmpty() || text == QLatin1String("-") || text == QLatin1String("-0")) return QStringLiteral("0");
  return text;
}

QString CreateOrderController::formatValueWithUnit(std::optional<double> value, const QString& unit,
                                                  std::optional<int> decimals) {
  if (!value || !std::isfinite(*value)) return QStringLiteral("--");
  QString text = NumberFormatUtils::formatFigure(*value, decimals);
  if (text == QLatin1String("-0")) text = QStringLiteral("0");
  const QString trimmed = unit.trimmed();
  if (text == QLatin1String("--") || trimmed.isEmpty()) return text;
  return text + u' ' + trimmed;
}

QString CreateOrderController::formatBalanceWithUnit(std::optional<double> value, const QString& asset,
                                                    const QString& baseAsset, const SymbolPrecision& precision) {
  const QString unit = asset.trimmed().toUpper();
  if (!value || !std::isfinite(*value) || unit.isEmpty()) return formatValueWithUnit(value, unit);
  if (unit == baseAsset.trimmed().toUpper()) return formatValueWithUnit(value, unit, precision.size);
  if (!NumberFormatUtils::isDollarAsset(unit)) return formatValueWithUnit(value, unit);
  return NumberFormatUtils::formatAmount(*value, unit) + u' ' + unit;
}

}  // namespace kw
