#include "exchanges/htx/spot/htx_spot_order_frame.h"

#include "common/utils/value_readers.h"
#include "exchanges/htx/futures/htx_swap_rows.h"
#include "exchanges/htx/market/htx_market_values.h"
#include "foundation/literal_key.h"
#include "services/settings/config_service.h"

#include <QRegularExpression>

#include <cmath>

namespace kw::htx {

namespace {

using value_readers::valueText;

constexpr int kMaxScale = 12;
// What binary fractions leave under a whole count, in units of the count.
constexpr double kWholeTolerance = 1e-9;

Value stringKeyed(const Value& value) {
  Value out = Value::map();
  if (!value.isMap()) return out;
  for (const auto& [key, item] : value.asMap()) out.insert(key, item);
  return out;
}

std::optional<double> firstPositiveDouble(std::initializer_list<Value> values) {
  for (const Value& value : values) {
    if (value.isNull()) continue;
    if (value.isNumber()) {
      if (value.toDouble() > 0) return value.toDouble();
      continue;
    }
    bool ok = false;
    const double parsed = valueText(value).trimmed().toDouble(&ok);
    if (ok && parsed > 0) return parsed;
  }
  return std::nullopt;
}

std::optional<int> firstNonNegativeInt(std::initializer_list<Value> values) {
  for (const Value& value : values) {
    if (value.isNull()) continue;
    std::optional<qint64> read;
    if (value.isInt()) {
      read = value.toInt();
    } else if (value.isNumber()) {
      read = static_cast<qint64>(value.toDouble());
    } else {
      bool ok = false;
      const qint64 parsed = valueText(value).trimmed().toLongLong(&ok);
      if (ok) read = parsed;
    }
    if (read && *read >= 0) return static_cast<int>(std::min<qint64>(*read, 1000));
  }
  return std::nullopt;
}

void completePair(std::optional<double>& step, std::optional<int>& precision) {
  if (precision && *precision > kMaxScale) precision = kMaxScale;
  if (!step && precision) {
    double power = 1;
    for (int i = 0; i < *precision; ++i) power *= 10;
    step = 1 / power;
  }
  if (!precision && step) precision = decimalsFromStep(*step);
}

std::optional<int> usablePrecision(std::optional<int> precision) {
  if (!precision || *precision < 0) return std::nullopt;
  return std::min(*precision, kMaxScale);
}

double pow10(int n) {
  double power = 1;
  for (int i = 0; i < n; ++i) power *= 10;
  return power;
}

QString extraText(const OrderRequest& request, const char* key) {
  const Value& value = request.extra.get(literalKey(key));
  return value.isNull() ? QString() : valueText(value).trimmed().toLower();
}

struct Rules {
  std::optional<int> precision;
  std::optional<double> step;
};
Rules amountRules(const SpotSymbolMeta& meta, bool marketBuy) {
  return marketBuy ? Rules{meta.valuePrecision, meta.valueStep} : Rules{meta.amountPrecision, meta.amountStep};
}
Rules priceRules(const SpotSymbolMeta& meta) { return {meta.pricePrecision, meta.priceTick}; }
double cut(const Rules& rules, double x) { return quantizeSpotNumber(rules.precision, rules.step, x); }
QString text(const Rules& rules, double x) { return formatSpotNumber(rules.precision, rules.step, x); }

bool isLimitKind(const OrderRequest& request) {
  return request.type == OrderTypeKind::limit || request.type == OrderTypeKind::limitStopLoss;
}

}  // namespace

SpotSymbolMeta readSpotSymbolMeta(const Value& row) {
  const Value extra = ConfigService::parseSymbolExtra(row.get(QStringLiteral("extra")));
  const Value lot = stringKeyed(extra.get(QStringLiteral("LOT_SIZE")));
  const Value marketLot = stringKeyed(extra.get(QStringLiteral("MARKET_LOT_SIZE")));
  const Value priceFilter = stringKeyed(extra.get(QStringLiteral("PRICE_FILTER")));
  const auto e = [&extra](const char* key) { return extra.get(literalKey(key)); };
  const auto of = [](const Value& map, const char* key) { return map.get(literalKey(key)); };
  SpotSymbolMeta meta;
  meta.amountStep = firstPositiveDouble(
      {e("amount_step"), e("amountStep"), e("qtyStep"), e("lotStepSize"), of(lot, "stepSize"), of(lot, "qtyStep")});
  meta.amountPrecision = firstNonNegativeInt({e("amount-precision"), e("amount_precision"), e("amountPrecision"),
                                              e("qtyPrecision"), e("quantityPrecision"), e("basePrecision")});
  meta.valueStep = firstPositiveDouble(
      {e("value_step"), e("valueStep"), e("quoteStep"), of(marketLot, "stepSize"), of(marketLot, "qtyStep")});
  meta.valuePrecision = firstNonNegativeInt({e("value-precision"), e("value_precision"), e("valuePrecision"),
                                             e("quotePrecision"), e("quoteAssetPrecision")});
  meta.priceTick = firstPositiveDouble(
      {e("price_tick"), e("priceTick"), e("tickSize"), e("tickSz"), of(priceFilter, "tickSize")});
  meta.pricePrecision = firstNonNegativeInt({row.get(QStringLiteral("price_place")), e("price-precision"),
                                             e("price_precision"), e("pricePrecision"), e("priceScale")});
  completePair(meta.amountStep, meta.amountPrecision);
  completePair(meta.valueStep, meta.valuePrecision);
  completePair(meta.priceTick, meta.pricePrecision);
  return meta;
}

int decimalsFromStep(double step) {
  // The decimals left once the trailing zeros are gone; counted in place,
  // as a whole instrument list asks this once a row.
  const QString written = QString::number(step, 'f', kMaxScale);
  const qsizetype point = written.indexOf(QLatin1Char('.'));
  if (point < 0) return 0;
  qsizetype end = written.size();
  while (end > point + 1 && written.at(end - 1) == u'0') --end;
  return int(end - point - 1);
}

double truncateToScale(int n, double x) {
  if (n < 0) return x;
  const double power = pow10(n);
  const double scaled = x * power;
  // 0.1234 is 1233.9999999999998 ten-thousandths in binary: a hair under a
  // whole count is that count.
  const double whole = std::trunc(scaled + (scaled >= 0 ? kWholeTolerance : -kWholeTolerance));
  return whole / power;
}

double floorToStep(double x, double step) {
  if (!(step > 0)) return x;
  const int d = decimalsFromStep(step);
  const double count = std::floor(truncateToScale(d + 8, x) / step + kWholeTolerance);
  return std::round(count * step * pow10(d)) / pow10(d);
}

double quantizeSpotNumber(std::optional<int> precision, std::optional<double> step, double x) {
  if (x <= 0) return x;
  if (step && *step > 0) return floorToStep(x, *step);
  return truncateToScale(usablePrecision(precision).value_or(8), x);
}

QString formatSpotNumber(std::optional<int> precision, std::optional<double> step, double x, int fallbackScale) {
  int decimals = step && *step > 0 ? decimalsFromStep(*step) : usablePrecision(precision).value_or(fallbackScale);
  decimals = std::clamp(decimals, 0, kMaxScale);
  return spotFormatNumber(decimals, truncateToScale(decimals, x));
}

QString spotFormatNumber(int decimals, double x) {
  QString written = QString::number(x, 'f', decimals);
  if (decimals > 0) {
    while (written.endsWith(QLatin1Char('0'))) written.chop(1);
    if (written.endsWith(QLatin1Char('.'))) written.chop(1);
  }
  return written;
}

QString normalizeSpotClientOrderId(const QString& id, qint64 nowMs) {
  const QString trimmed = id.trimmed();
  if (trimmed.isEmpty()) return {};
  static const QRegularExpression digits(QStringLiteral("^\\d{1,18}$"));
  if (digits.match(trimmed).hasMatch()) return trimmed;
  qint64 hash = 0;
  for (const QChar unit : trimmed) hash = (hash * 131 + unit.unicode()) % 100000;
  return QString::number(nowMs) + QStringLiteral("%1").arg(hash, 5, 10, QLatin1Char('0'));
}

bool isSpotMarketBuy(const OrderRequest& request) {
  return request.side == OrderSide::buy &&
         (request.type == OrderTypeKind::market || request.type == OrderTypeKind::marketStopLoss);
}

double resolveSpotOrderAmount(const OrderRequest& request) {
  if (!isSpotMarketBuy(request)) return request.quantity;
  if (value_readers::toBool(request.extra.get(QStringLiteral("normalizedFromQuote")))) {
    const double quote = toDouble(request.extra.get(QStringLiteral("normalizedOriginalQuantity")));
    if (quote > 0) return quote;
  }
  double reference = request.referencePrice.value_or(0);
  if (!(reference > 0)) reference = toDouble(request.extra.get(QStringLiteral("normalizedReferencePrice")));
  const double product = request.quantity * reference;
  return product > 0 ? product : 0;
}

QString resolveSpotConditionalType(bool isBuy, bool isLimit, const std::optional<QString>& timeInForce) {
  const QString side = isBuy ? QStringLiteral("buy") : QStringLiteral("sell");
  if (!isLimit) return side + QStringLiteral("-market");
  const bool fok = timeInForce.value_or(QString()).trimmed().toUpper() == u"FOK";
  return side + (fok ? QStringLiteral("-stop-limit-fok") : QStringLiteral("-stop-limit"));
}

QString resolveSpotTriggerOperator(const OrderRequest& request, double trigger, double lastClose) {
  QString given = extraText(request, "htxOperator");
  if (given.isEmpty()) given = extraText(request, "operator");
  if (given == u"gte" || given == u"lte") return given;
  double reference = 0;
  for (const double candidate : {request.referencePrice.value_or(0), lastClose, request.price.value_or(0)}) {
    if (candidate > 0) {
      reference = candidate;
      break;
    }
  }
  if (trigger <= 0 || reference <= 0) return {};
  return trigger >= reference - 0.00000001 ? QStringLiteral("gte") : QStringLiteral("lte");
}

std::optional<int> extractAmountScaleFromError(const QString& errorText) {
  const QString trimmed = errorText.trimmed();
  const QString lower = trimmed.toLower();
  if (!lower.contains(u"order amount precision error") && !lower.contains(u"orderamountprecisionerror") &&
      !lower.contains(u"order-orderamount-precision-error"))
    return std::nullopt;
  static const QRegularExpression scale(QStringLiteral("scale\\s*[:=]\\s*`?(\\d+)"),
                                        QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch match = scale.match(trimmed);
  if (!match.hasMatch()) return std::nullopt;
  bool ok = false;
  const int found = match.captured(1).toInt(&ok);
  if (!ok) return std::nullopt;
  return std::min(found, kMaxScale);
}

std::optional<QString> extractSpotOrderId(const Value& answer) {
  const Value& data = answer.get(QStringLiteral("data"));
  if (data.isString()) {
    const QString id = data.stringRef().trimmed();
    if (!id.isEmpty()) return id;
    return std::nullopt;
  }
  if (data.isInt()) return QString::number(data.toInt());
  if (data.isNumber()) return valueText(data);
  if (data.isMap()) {
    const Value found = firstPresent(data, {"order-id", "order_id", "id"});
    const QString id = found.isNull() ? QString() : valueText(found).trimmed();
    if (!id.isEmpty()) return id;
  }
  return std::nullopt;
}

SpotOrderParams buildSpotNormalParams(const OrderRequest& request, const SpotSymbolMeta& meta,
                                      const QString& accountId, const QString& clientOrderId) {
  SpotOrderParams out;
  const bool isBuy = request.side == OrderSide::buy;
  const bool isLimit = isLimitKind(request);
  const Rules amount = amountRules(meta, isSpotMarketBuy(request));
  out.uncutAmount = resolveSpotOrderAmount(request);
  const double cutAmount = cut(amount, out.uncutAmount);
  if (cutAmount <= 0) {
    out.failureKey = QStringLiteral("htx_spot_order_quantity_invalid");
    return out;
  }
  Value params = Value::map();
  params.insert(QStringLiteral("account-id"), accountId);
  params.insert(QStringLiteral("symbol"), request.symbol.trimmed().toLower());
  params.insert(QStringLiteral("type"), QString::fromLatin1(isBuy ? "buy-" : "sell-") +
                                            QString::fromLatin1(isLimit ? "limit" : "market"));
  params.insert(QStringLiteral("amount"), text(amount, cutAmount));
  params.insert(QStringLiteral("source"), QStringLiteral("spot-api"));
  if (isLimit) {
    const double price = cut(priceRules(meta), request.price.value_or(0));
    if (price <= 0) {
      out.failureKey = QStringLiteral("htx_spot_limit_order_missing_valid_price");
      return out;
    }
    params.insert(QStringLiteral("price"), text(priceRules(meta), price));
  }
  if (!clientOrderId.isEmpty()) params.insert(QStringLiteral("client-order-id"), clientOrderId);
  out.params = std::move(params);
  return out;
}

SpotOrderParams buildSpotConditionalParams(const OrderRequest& request, const SpotSymbolMeta& meta,
                                           const QString& accountId, const QString& clientOrderId, double lastClose) {
  SpotOrderParams out;
  out.conditional = true;
  const bool isBuy = request.side == OrderSide::buy;
  const bool isLimit = request.type == OrderTypeKind::limitStopLoss;
  const double trigger = cut(priceRules(meta), request.triggerPrice.value_or(0));
  if (trigger <= 0) {
    out.failureKey = QStringLiteral("htx_spot_plan_missing_valid_trigger_price");
    return out;
  }
  const QString op = resolveSpotTriggerOperator(request, trigger, lastClose);
  if (op.isEmpty()) {
    out.failureKey = QStringLiteral("htx_spot_conditional_missing_valid_trigger_direction");
    return out;
  }
  Value params = Value::map();
  params.insert(QStringLiteral("account-id"), accountId);
  params.insert(QStringLiteral("symbol"), request.symbol.trimmed().toLower());
  params.insert(QStringLiteral("type"), resolveSpotConditionalType(isBuy, isLimit, request.timeInForce));
  params.insert(QStringLiteral("stop-price"), text(priceRules(meta), trigger));
  params.insert(QStringLiteral("operator"), op);
  params.insert(QStringLiteral("source"), QStringLiteral("spot-api"));
  if (!clientOrderId.isEmpty()) params.insert(QStringLiteral("client-order-id"), clientOrderId);
  const bool valueAmount = isBuy && !isLimit;
  const Rules amount = amountRules(meta, valueAmount);
  out.uncutAmount = valueAmount ? resolveSpotOrderAmount(request) : request.quantity;
  const double cutAmount = cut(amount, out.uncutAmount);
  if (cutAmount <= 0) {
    out.failureKey = valueAmount ? QStringLiteral("htx_spot_plan_order_value_invalid")
                                 : QStringLiteral("htx_spot_plan_quantity_invalid");
    return out;
  }
  params.insert(QStringLiteral("amount"), text(amount, cutAmount));
  if (isLimit) {
    const double price = cut(priceRules(meta), request.price.value_or(0));
    if (price <= 0) {
      out.failureKey = QStringLiteral("htx_spot_limit_plan_missing_valid_price");
      return out;
    }
    params.insert(QStringLiteral("price"), text(priceRules(meta), price));
  }
  out.params = std::move(params);
  return out;
}

}  // namespace kw::htx
