#include "exchanges/binance/futures/binance_position_history.h"

#include "common/i18n/translation.h"
#include "common/utils/general_utils.h"
#include "exchanges/binance/binance_service.h"
#include "exchanges/binance/binance_value_readers.h"
#include "foundation/errors.h"
#include "foundation/service_registry.h"
#include "services/settings/config_service.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <vector>

namespace kw {

namespace {

using binance::toDouble;
using binance::valueText;

constexpr double kDeadBand = 1e-10;

double snap(double v) { return std::abs(v) < kDeadBand ? 0.0 : v; }
int signOf(double v) { return v > kDeadBand ? 1 : v < -kDeadBand ? -1 : 0; }
QString upperTrimmed(const Value& v) { return valueText(v).trimmed().toUpper(); }
double numberOr(const Value& v, double fallback) { return toDouble(v).value_or(fallback); }

// One symbol and position side being replayed.
struct Replay {
  double size = 0;
  double openedQty = 0;
  double openedNotional = 0;
  double closedQty = 0;
  double closedNotional = 0;
  double realized = 0;
  qint64 openTime = 0;
  QString side;
  ValueMap commission;

  void reset() { *this = Replay{}; }

  // Costs are negative, whatever sign the exchange gives them.
  void addCommission(const Value& trade, double fraction) {
    const QString asset = upperTrimmed(trade.value(QStringLiteral("commissionAsset")));
    if (asset.isEmpty()) return;
    double amount = numberOr(trade.value(QStringLiteral("commission")), 0.0);
    if (amount > 0) amount = -amount;
    amount *= fraction;
    if (amount == 0) return;
    const auto it = commission.find(asset);
    const double before = it == commission.end() ? 0.0 : it->second.toDouble();
    commission.insert_or_assign(asset, Value(before + amount));
  }

  void pushClosed(ValueList& out, const QString& symbol, const QString& positionSide, qint64 closeTime,
                  double priceFallback, const Value& rawForMeta) const {
    if (openedQty <= 0) return;
    const double leverage = std::abs(numberOr(rawForMeta.value(QStringLiteral("leverage")), 0.0));
    const double margin = leverage > 0 ? openedNotional / leverage : 0.0;
    const double base = margin > 0 ? margin : openedNotional;
    const double closePrice = closedQty > 0 ? closedNotional / closedQty : priceFallback;
    const auto usdt = commission.find(QStringLiteral("USDT"));
    const double fee = usdt == commission.end() ? 0.0 : usdt->second.toDouble();
    Value row = Value::map();
    row.insert(QStringLiteral("symbol"), symbol);
    row.insert(QStringLiteral("side"), side);
    row.insert(QStringLiteral("positionSide"), positionSide);
    row.insert(QStringLiteral("qty"), openedQty);
    row.insert(QStringLiteral("openAvgPrice"), openedNotional / openedQty);
    row.insert(QStringLiteral("closePrice"), closePrice);
    row.insert(QStringLiteral("currentPrice"), closePrice);
    row.insert(QStringLiteral("unrealizedPnl"), realized);
    row.insert(QStringLiteral("realizedPnl"), realized);
    row.insert(QStringLiteral("pnlRatio"), base > 0 ? realized / base * 100 : 0.0);
    row.insert(QStringLiteral("openTime"), openTime);
    row.insert(QStringLiteral("closeTime"), closeTime);
    row.insert(QStringLiteral("time"), closeTime);
    row.insert(QStringLiteral("status"), QStringLiteral("CLOSED"));
    row.insert(QStringLiteral("statusLabel"), tr(QStringLiteral("fully_closed_label")));
    row.insert(QStringLiteral("isPerpetual"), GeneralUtils::resolveIsPerpetual(symbol));
    row.insert(QStringLiteral("commission"), fee);
    row.insert(QStringLiteral("commissionByAsset"), Value(commission));
    row.insert(QStringLiteral("netPnl"), realized + fee);
    row.insert(QStringLiteral("leverage"), leverage);
    const Value marginType = rawForMeta.value(QStringLiteral("marginType"));
    row.insert(QStringLiteral("marginType"), marginType.isNull() ? QString() : valueText(marginType));
    row.insert(QStringLiteral("margin"), margin);
    row.insert(QStringLiteral("marginRatio"), 0.0);
    row.insert(QStringLiteral("notional"), openedNotional);
    out.push_back(std::move(row));
  }
};

}  // namespace

void BinancePositionHistory::SymbolMeta::merge(const Value& element) {
  const QString symbol = upperTrimmed(element.value(QStringLiteral("symbol")));
  if (symbol.isEmpty()) return;
  Value leverageValue = element.value(QStringLiteral("leverage"));
  if (leverageValue.isNull()) leverageValue = element.value(QStringLiteral("initialLeverage"));
  const double lev = numberOr(leverageValue, 0.0);
  if (lev > 0) leverage[symbol] = lev;
  QString type;
  for (const char* key : {"marginType", "mt", "marginTypeName"}) {
    const Value v = element.value(QString::fromLatin1(key));
    if (!v.isNull()) {
      type = binance::resolveMarginType(v);
      break;
    }
  }
  if (type.isEmpty()) {
    Value isolated = element.value(QStringLiteral("isolated"));
    if (isolated.isNull()) isolated = element.value(QStringLiteral("isIsolated"));
    const QString flag = valueText(isolated).trimmed().toLower();
    if (flag == QLatin1String("true") || flag == QLatin1String("1")) type = QStringLiteral("ISOLATED");
    if (flag == QLatin1String("false") || flag == QLatin1String("0")) type = QStringLiteral("CROSS");
  }
  if (!type.isEmpty()) marginType[symbol] = type;
}

Value BinancePositionHistory::withSymbolMeta(const Value& trade, const SymbolMeta& meta) {
  Value copy = trade.shallowCopy();
  const QString symbol = upperTrimmed(trade.value(QStringLiteral("symbol")));
  if (symbol.isEmpty()) return copy;
  if (const auto it = meta.leverage.find(symbol); it != meta.leverage.end() && it->second > 0) {
    copy.insert(QStringLiteral("leverage"), it->second);
  }
  if (const auto it = meta.marginType.find(symbol); it != meta.marginType.end() && !it->second.isEmpty()) {
    copy.insert(QStringLiteral("marginType"), it->second);
  }
  return copy;
}

qint64 BinancePositionHistory::normTime(const Value& time) {
  const qint64 t = binance::parseTimeToInt(time);
  return t > 0 && t < 100'000'000'000LL ? t * 1000 : t;
}

double BinancePositionHistory::resolvePositionDelta(const QString& positionSide, const QString& side, double qty) {
  if (qty == 0) return 0;
  const bool grows = positionSide.toUpper() == QLatin1String("SHORT") ? side.toUpper() == QLatin1String("SELL")
                                                                      : side.toUpper() == QLatin1String("BUY");
  return grows ? qty : -qty;
}

ValueList BinancePositionHistory::buildFromTrades(ValueList& trades) {
  const auto timeOf = [](const Value& row) { return normTime(row.value(QStringLiteral("time"))); };
  std::stable_sort(trades.begin(), trades.end(), [&](const Value& a, const Value& b) { return timeOf(a) < timeOf(b); });

  std::vector<QString> groupOrder;
  std::map<QString, std::vector<Value>> groups;
  for (const Value& trade : trades) {
    if (!trade.isMap()) continue;
    QString positionSide = upperTrimmed(trade.value(QStringLiteral("positionSide")));
    if (positionSide.isEmpty()) positionSide = QStringLiteral("BOTH");
    const QString key = upperTrimmed(trade.value(QStringLiteral("symbol"))) + QLatin1Char('|') + positionSide;
    auto [it, inserted] = groups.try_emplace(key);
    if (inserted) groupOrder.push_back(key);
    it->second.push_back(trade);
  }

  ValueList out;
  for (const QString& key : groupOrder) {
    Replay state;
    bool seenOpening = false;
    for (const Value& trade : groups[key]) {
      const QString symbol = upperTrimmed(trade.value(QStringLiteral("symbol")));
      const QString side = upperTrimmed(trade.value(QStringLiteral("side")));
      QString positionSide = upperTrimmed(trade.value(QStringLiteral("positionSide")));
      if (positionSide.isEmpty()) positionSide = QStringLiteral("BOTH");
      const double qty = numberOr(trade.value(QStringLiteral("qty")), 0.0);
      const double price = numberOr(trade.value(QStringLiteral("price")), 0.0);
      const double quote = numberOr(trade.value(QStringLiteral("quoteQty")), price * qty);
      const double realized = numberOr(trade.value(QStringLiteral("realizedPnl")), 0.0);
      const qint64 time = normTime(trade.value(QStringLiteral("time")));
      if (qty == 0) continue;
      const double delta = resolvePositionDelta(positionSide, side, qty);
      if (delta == 0) continue;
      state.size = snap(state.size);
      const double next = snap(state.size + delta);
      const double absDelta = std::abs(delta);
      if (signOf(state.size) == 0 && !seenOpening && realized != 0) continue;

      if (signOf(state.size) != 0 && signOf(next) != 0 && signOf(state.size) != signOf(next)) {
        const double closing = std::abs(state.size);
        const double remainder = std::max(0.0, absDelta - closing);
        state.addCommission(trade, closing / absDelta);
        state.closedQty += closing;
        state.closedNotional += closing * price;
        state.realized += realized;
        state.size = 0;
        state.pushClosed(out, symbol, positionSide, time, price, trade);
        state.reset();
        if (remainder > 0) {
          state.addCommission(trade, remainder / absDelta);
          state.size = snap(delta > 0 ? remainder : -remainder);
          state.openedQty = remainder;
          state.openedNotional = price * remainder;
          state.openTime = time;
          state.side = state.size > 0 ? QStringLiteral("BUY") : QStringLiteral("SELL");
        }
        continue;
      }
      state.addCommission(trade, 1.0);
      if (signOf(state.size) == 0) {
        seenOpening = true;
        state.openTime = time;
        state.side = delta > 0 ? QStringLiteral("BUY") : QStringLiteral("SELL");
      }
      if (signOf(state.size) != 0 && signOf(state.size) != signOf(delta)) {
        state.closedQty += absDelta;
        state.closedNotional += absDelta * price;
        state.realized += realized;
      } else {
        state.openedQty += absDelta;
        state.openedNotional += quote;
      }
      state.size = next;
      if (signOf(state.size) == 0 && state.openedQty > 0) {
        state.pushClosed(out, symbol, positionSide, time, price, trade);
        state.reset();
      }
    }
  }
  std::stable_sort(out.begin(), out.end(), [&](const Value& a, const Value& b) { return timeOf(a) > timeOf(b); });
  return out;
}

QCoro::Task<ValueList> BinanceService::fetchFuturesPositionHistory(SecretText apiKey, SecretText,
                                                                    SecretText apiSecret, CallContext context) {
  const QStringList symbols = resolveHistorySymbols(true);
  if (symbols.isEmpty()) co_return ValueList{};
  const QString base = QStringLiteral("futures_usdt_http");
  // A history rebuilt from part of the trades would be wrong, so any failed
  // request fails the fetch and the rows shown stay.
  const auto failed = [](const QString& path) {
    return Error(QStringLiteral("Binance position history: the request ") + path + QStringLiteral(" failed"));
  };
  const LifetimeGuard guard = requestGuard();
  BinancePositionHistory::SymbolMeta meta;
  const QStringList metaPaths{QStringLiteral("/fapi/v1/symbolConfig"), QStringLiteral("/fapi/v3/positionRisk")};
  for (const QString& path : metaPaths) {
    throwIfClosed(guard, path);
    QCoro::Task<ValueList> task = fetchSignedList(apiKey, apiSecret, base, path, {}, context);
    const ValueList rows = co_await std::move(task);
    for (const Value& element : rows) {
      if (element.isMap()) meta.merge(element);
    }
  }
  if (meta.leverage.empty() || meta.marginType.empty()) {
    const QString path = QStringLiteral("/fapi/v2/account");
    throwIfClosed(guard, path);
    QCoro::Task<BinanceSignedResult<ValueMap>> task = signedGetMap(apiKey, apiSecret, base, path);
    const BinanceSignedResult<ValueMap> answer = co_await std::move(task);
    if (!answer.ok) throw failed(path);
    const auto positions = answer.value.find(QStringLiteral("positions"));
    if (positions != answer.value.end() && positions->second.isList()) {
      for (const Value& element : positions->second.asList()) {
        if (element.isMap()) meta.merge(element);
      }
    }
  }
  ValueList trades;
  const QString tradesPath = QStringLiteral("/fapi/v1/userTrades");
  for (const QString& symbol : symbols) {
    ValueMap query;
    query.insert_or_assign(QStringLiteral("symbol"), Value(symbol));
    throwIfClosed(guard, tradesPath);
    QCoro::Task<ValueList> task = fetchSignedList(apiKey, apiSecret, base, tradesPath, std::move(query), context);
    const ValueList rows = co_await std::move(task);
    for (const Value& element : rows) {
      if (element.isMap()) trades.push_back(BinancePositionHistory::withSymbolMeta(element, meta));
    }
  }
  co_return BinancePositionHistory::buildFromTrades(trades);
}

}  // namespace kw
