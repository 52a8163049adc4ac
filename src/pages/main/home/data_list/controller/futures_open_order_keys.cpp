#include "pages/main/home/data_list/controller/futures_open_order_keys.h"

#include "common/utils/value_readers.h"
#include "pages/main/home/data_list/controller/futures_open_order_fields.h"
#include "common/models/order_rows.h"

#include <cmath>

namespace kw {

namespace {

using F = FuturesOpenOrderFields;

QString trimmedField(const Value& row, const char* key) { return F::trimmed(F::get(row, key)); }

// Seconds below this count, milliseconds from it on.
constexpr qint64 kSecondsBelow = 100'000'000'000LL;

}  // namespace

QString FuturesOpenOrderKeys::resolveFuturesOpenOrderLogicalKey(const Value& row) {
  const QString pendingKey = trimmedField(row, "pendingModifyKey");
  if (!pendingKey.isEmpty()) return pendingKey;
  const QString account = F::accountKey(row);
  const QString symbol = F::symbol(row);
  if (account.isEmpty() || symbol.isEmpty()) return {};
  const QString base = account + QLatin1Char('|') + symbol;
  const QString group = trimmedField(row, "groupKey");
  if (!group.isEmpty()) return base + QStringLiteral("|group:") + group;
  const bool algo = F::isAlgo(row);
  if (algo) {
    const QString algoId = trimmedField(row, "algoId");
    if (!algoId.isEmpty()) return base + QStringLiteral("|algoId:") + algoId;
    const QString clientAlgoId = trimmedField(row, "clientAlgoId");
    if (!clientAlgoId.isEmpty()) return base + QStringLiteral("|clientAlgoId:") + clientAlgoId;
  }
  const QString orderId = trimmedField(row, "orderId");
  if (!orderId.isEmpty()) return base + QStringLiteral("|orderId:") + orderId;
  const QString clientOrderId = trimmedField(row, "clientOrderId");
  if (!clientOrderId.isEmpty()) return base + QStringLiteral("|clientOrderId:") + clientOrderId;
  const double stop = F::num(F::get(row, "stopPrice"));
  return base + QLatin1Char('|') + F::upper(F::get(row, "side")) + QLatin1Char('|') +
         F::upper(F::get(row, "positionSide")) + QLatin1Char('|') + F::upper(F::get(row, "type")) +
         QStringLiteral("|r:") + (F::isTrue(F::get(row, "reduceOnly")) ? QStringLiteral("true") : QStringLiteral("false")) +
         QStringLiteral("|a:") + (algo ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral("|sp:") +
         (stop > 0 ? QString::number(stop, 'f', 8) : QStringLiteral("0"));
}

QString FuturesOpenOrderKeys::resolveFuturesOpenOrderDisplayKey(const Value& row) {
  const QString group = trimmedField(row, "groupKey");
  if (!group.isEmpty()) return QStringLiteral("group:") + group;
  return resolveFuturesOpenOrderLogicalKey(row);
}

qint64 FuturesOpenOrderKeys::readTimeMs(const Value& value) {
  if (value.isInt()) return value.toInt();
  if (value.isNumber()) {
    const double n = value.toDouble();
    return std::isfinite(n) && std::abs(n) < 9.2e18 ? static_cast<qint64>(std::trunc(n)) : 0;
  }
  if (!value.isString()) return 0;
  const QString text = value.stringRef().trimmed();
  if (text.isEmpty()) return 0;
  bool ok = false;
  const qint64 whole = text.toLongLong(&ok);
  if (ok) return whole;
  return value_readers::isoDateTimeMs(text);
}

qint64 FuturesOpenOrderKeys::resolveOpenOrderTimeForMatch(const Value& row) {
  for (const char* key : {"time", "openTime", "updateTime", "createdTime", "createTime", "ts"}) {
    const qint64 t = readTimeMs(F::get(row, key));
    if (t > 0) return t < kSecondsBelow ? t * 1000 : t;
  }
  return 0;
}

QString FuturesOpenOrderKeys::resolveFuturesOrderGroupKey(const Value& row) {
  return OrderRows::resolveOrderGroupKey(row);
}

QStringList FuturesOpenOrderKeys::orderIds(const Value& row) {
  QStringList ids;
  for (const char* key : {"orderId", "clientOrderId", "algoId", "clientAlgoId"}) {
    const QString id = trimmedField(row, key);
    if (!id.isEmpty()) ids.push_back(id);
  }
  return ids;
}

}  // namespace kw
