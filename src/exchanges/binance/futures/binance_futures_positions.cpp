#include "exchanges/binance/futures/binance_futures_positions.h"

#include "common/utils/general_utils.h"
#include "exchanges/binance/binance_value_readers.h"

#include <cmath>

namespace kw::binance {

namespace {

double number(const Value& entry, const char* key) { return asDouble(entry.value(QLatin1String(key))); }

Value firstPresent(const Value& entry, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    const Value value = entry.value(QLatin1String(key));
    if (!value.isNull()) return value;
  }
  return Value();
}

}  // namespace

double firstReadableNumber(const Value& entry, std::initializer_list<const char*> keys) {
  for (const char* key : keys)
    if (const std::optional<double> value = toDouble(entry.value(QLatin1String(key)))) return *value;
  return 0.0;
}

std::optional<QString> futuresMarginType(const Value& entry) {
  const std::optional<double> isolated = toDouble(entry.value(QStringLiteral("isolatedMargin")));
  if (!isolated || std::isnan(*isolated)) return std::nullopt;
  return *isolated == 0 ? QStringLiteral("CROSS") : QStringLiteral("ISOLATED");
}

bool isOpenFuturesPosition(const Value& entry) {
  const double amount = number(entry, "positionAmt");
  return amount != 0 && !std::isnan(amount);
}

Value mapFuturesPosition(const Value& entry, std::optional<double> leverage) {
  const double amount = number(entry, "positionAmt");
  const double initial = number(entry, "initialMargin");
  const double isolated = number(entry, "isolatedMargin");
  const double maint = number(entry, "maintMargin");
  const double notional = number(entry, "notional");
  const double pnl = number(entry, "unRealizedProfit");
  const std::optional<QString> marginType = futuresMarginType(entry);
  double lever = 0.0;
  if (leverage) {
    lever = *leverage;
  } else if (const std::optional<double> own = toDouble(entry.value(QStringLiteral("leverage")))) {
    lever = *own;
  } else if (initial > 0) {
    lever = std::fabs(notional) / initial;
  }
  const double margin = initial > 0 ? initial : isolated;
  const double balance = marginType == QStringLiteral("ISOLATED") ? isolated + pnl : 0.0;
  const qint64 openTime = parseTimeToInt(firstPresent(entry, {"openTime", "createTime", "updateTime", "time"}));

  Value row = Value::map();
  if (entry.contains(QStringLiteral("symbol")))
    row.insert(QStringLiteral("symbol"), entry.value(QStringLiteral("symbol")));
  row.insert(QStringLiteral("side"), amount >= 0 ? QStringLiteral("BUY") : QStringLiteral("SELL"));
  if (entry.contains(QStringLiteral("positionSide")))
    row.insert(QStringLiteral("positionSide"), entry.value(QStringLiteral("positionSide")));
  row.insert(QStringLiteral("qty"), std::fabs(amount));
  // The exchange's own precision: rounding here shifted the break-even.
  row.insert(QStringLiteral("openAvgPrice"), number(entry, "entryPrice"));
  row.insert(QStringLiteral("closePrice"), number(entry, "liquidationPrice"));
  row.insert(QStringLiteral("currentPrice"), number(entry, "markPrice"));
  row.insert(QStringLiteral("unrealizedPnl"), pnl);
  row.insert(QStringLiteral("maintMarginRate"), std::fabs(notional) > 0 ? maint / std::fabs(notional) : 0.0);
  row.insert(QStringLiteral("marginRatio"), balance > 0 ? maint / balance : 0.0);
  row.insert(QStringLiteral("margin"), margin);
  row.insert(QStringLiteral("marginBalance"), balance);
  row.insert(QStringLiteral("maintMargin"), maint);
  row.insert(QStringLiteral("initialMargin"), initial);
  row.insert(QStringLiteral("isolatedMargin"), isolated);
  row.insert(QStringLiteral("notional"), notional);
  row.insert(QStringLiteral("pnlRatio"), std::fabs(margin) > 0 ? pnl / std::fabs(margin) * 100 : 0.0);
  row.insert(QStringLiteral("isPerpetual"), GeneralUtils::resolveIsPerpetual(entry.value(QStringLiteral("symbol"))));
  row.insert(QStringLiteral("leverage"), lever);
  if (marginType) row.insert(QStringLiteral("marginType"), *marginType);
  row.insert(QStringLiteral("takeProfitPrice"), firstReadableNumber(entry, {"takeProfit", "takeProfitPrice", "tp"}));
  row.insert(QStringLiteral("stopLossPrice"), firstReadableNumber(entry, {"stopLoss", "stopLossPrice", "sl"}));
  row.insert(QStringLiteral("openTime"), openTime);
  row.insert(QStringLiteral("time"), openTime);
  return row;
}

QHash<QString, double> symbolConfigLeverages(const ValueList& entries) {
  QHash<QString, double> out;
  for (const Value& entry : entries) {
    if (!entry.isMap()) continue;
    const QString symbol = valueText(entry.value(QStringLiteral("symbol"))).trimmed().toUpper();
    const std::optional<double> leverage = toDouble(entry.value(QStringLiteral("leverage")));
    if (!symbol.isEmpty() && leverage && *leverage > 0) out.insert(symbol, *leverage);
  }
  return out;
}

}  // namespace kw::binance
