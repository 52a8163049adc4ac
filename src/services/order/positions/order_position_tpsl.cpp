#include "services/order/positions/order_position_tpsl.h"

#include "foundation/literal_key.h"
#include "common/models/order_rows.h"

#include <QSet>

namespace kw {

namespace {

// Upper-cased but not trimmed: a symbol with blanks matches nothing.
QString upperRaw(const Value& row, const char* key) { return OrderRows::text(row.value(literalKey(key))).toUpper(); }

double numberOf(const Value& row, const char* key) { return OrderRows::toDouble(row.value(literalKey(key))); }

QString idOf(const Value& row, const char* key, const char* fallback) {
  QString id = OrderRows::text(row.value(literalKey(key))).trimmed();
  if (id.isEmpty() && fallback) id = OrderRows::text(row.value(QString::fromLatin1(fallback))).trimmed();
  return id;
}

QString positionSideKey(const Value& row) {
  const QString positionSide = upperRaw(row, "positionSide");
  if (positionSide == QLatin1String("LONG")) return QStringLiteral("BUY");
  if (positionSide == QLatin1String("SHORT")) return QStringLiteral("SELL");
  return upperRaw(row, "side");
}

struct Projection {
  double tp = 0;
  double sl = 0;
  QString tpAlgoId, tpClientAlgoId, slAlgoId, slClientAlgoId;
};

void setIfNonEmpty(QString& field, const QString& value) {
  if (!value.isEmpty()) field = value;
}

}  // namespace

QString OrderPositionTpSl::matchSymbolOf(const Value& row) { return upperRaw(row, "symbol"); }

void OrderPositionTpSl::applyFuturesTpSlFromOpenOrders(ValueList& positions, const ValueList& openOrders) {
  if (positions.empty() || openOrders.empty()) return;
  QHash<QString, double> entries;
  QHash<QString, QSet<QString>> sidesBySymbol;
  for (const Value& position : positions) {
    const QString symbol = upperRaw(position, "symbol");
    const QString side = positionSideKey(position);
    if (symbol.isEmpty() || side.isEmpty()) continue;
    const double entry = numberOf(position, "openAvgPrice");
    if (entry > 0) entries.insert(symbol + u'|' + side, entry);
    sidesBySymbol[symbol].insert(side);
  }

  QHash<QString, Projection> projections;
  for (const Value& order : openOrders) {
    double tp = numberOf(order, "takeProfitPrice");
    double sl = numberOf(order, "stopLossPrice");
    const bool protective = OrderRows::isTrue(order.value(QStringLiteral("reduceOnly"))) || OrderRows::isTrue(order.value(QStringLiteral("closePosition")));
    const bool bitgetPlan = OrderRows::text(order.value(QStringLiteral("platform"))) == QLatin1String("Bitget") &&
                            (OrderRows::isTrue(order.value(QStringLiteral("isPlan"))) || OrderRows::isTrue(order.value(QStringLiteral("isAlgo"))));
    if (!protective && !bitgetPlan) continue;
    const QString symbol = upperRaw(order, "symbol");
    if (symbol.isEmpty()) continue;
    const QString orderSide = upperRaw(order, "side");
    QString protects = upperRaw(order, "positionSide");
    if (protects.isEmpty() || protects == QLatin1String("BOTH")) {
      if (orderSide == QLatin1String("BUY")) protects = QStringLiteral("SHORT");
      if (orderSide == QLatin1String("SELL")) protects = QStringLiteral("LONG");
    }
    QString side = protects == QLatin1String("LONG")    ? QStringLiteral("BUY")
                   : protects == QLatin1String("SHORT") ? QStringLiteral("SELL")
                                                        : orderSide;
    if (bitgetPlan && (protects.isEmpty() || protects == QLatin1String("BOTH"))) {
      const QSet<QString> held = sidesBySymbol.value(symbol);
      if (held.size() == 1) side = *held.begin();
    }
    const QString matchKey = symbol + u'|' + side;
    const QString planType = OrderRows::text(order.value(QStringLiteral("planType"))).trimmed().toLower();
    const double entry = entries.value(matchKey);
    if (bitgetPlan && (planType.isEmpty() || planType == QLatin1String("normal_plan")) && !side.isEmpty() && entry > 0) {
      // A plan order carries its trigger in one slot only: which one it is
      // follows from where it stands against the entry.
      const bool isLong = side == QLatin1String("BUY");
      if (!(tp > 0) && sl > 0 && (isLong ? sl > entry : sl < entry)) {
        tp = sl;
        sl = 0;
      }
      if (!(sl > 0) && tp > 0 && (isLong ? tp < entry : tp > entry)) {
        sl = tp;
        tp = 0;
      }
    }
    if ((!(tp > 0) && !(sl > 0)) || side.isEmpty()) continue;
    Projection& record = projections[matchKey];
    const QString algoId = idOf(order, "algoId", "orderId");
    const QString clientId = idOf(order, "clientAlgoId", "clientOrderId");
    const bool isBuy = side == QLatin1String("BUY");
    if (tp > 0 && (!(record.tp > 0) || (isBuy ? tp > record.tp : tp < record.tp))) {
      record.tp = tp;
      setIfNonEmpty(record.tpAlgoId, algoId);
      setIfNonEmpty(record.tpClientAlgoId, clientId);
    }
    if (sl > 0 && (!(record.sl > 0) || (isBuy ? sl < record.sl : sl > record.sl))) {
      record.sl = sl;
      setIfNonEmpty(record.slAlgoId, algoId);
      setIfNonEmpty(record.slClientAlgoId, clientId);
    }
  }
  if (projections.isEmpty()) return;

  for (Value& position : positions) {
    const QString symbol = upperRaw(position, "symbol");
    const QString side = positionSideKey(position);
    if (symbol.isEmpty() || side.isEmpty()) continue;
    const auto found = projections.constFind(symbol + u'|' + side);
    if (found == projections.cend()) continue;
    if (found->tp > 0) position.insert(QStringLiteral("takeProfitPrice"), found->tp);
    if (found->sl > 0) position.insert(QStringLiteral("stopLossPrice"), found->sl);
    const std::pair<const char*, const QString*> ids[] = {{"tpAlgoId", &found->tpAlgoId},
                                                          {"tpClientAlgoId", &found->tpClientAlgoId},
                                                          {"slAlgoId", &found->slAlgoId},
                                                          {"slClientAlgoId", &found->slClientAlgoId}};
    for (const auto& [key, id] : ids) {
      if (!id->trimmed().isEmpty()) position.insert(QString::fromLatin1(key), *id);
    }
  }
}

PositionTpSlCapture OrderPositionTpSl::captureExistingPositionTpSlByKey(const ValueList& positions) {
  PositionTpSlCapture capture;
  for (const Value& row : positions) {
    const QString key = OrderRows::positionKey(row);
    if (key.isEmpty()) continue;
    PositionTpSl record{numberOf(row, "takeProfitPrice"), numberOf(row, "stopLossPrice"), idOf(row, "tpAlgoId", nullptr),
                        idOf(row, "tpClientAlgoId", nullptr), idOf(row, "slAlgoId", nullptr),
                        idOf(row, "slClientAlgoId", nullptr)};
    if (record.takeProfitPrice > 0 || record.stopLossPrice > 0 || !record.tpAlgoId.isEmpty() ||
        !record.tpClientAlgoId.isEmpty() || !record.slAlgoId.isEmpty() || !record.slClientAlgoId.isEmpty()) {
      capture.insert(key, record);
    }
  }
  return capture;
}

qint64 OrderPositionTpSl::resolvePositionTpSlProtectWindowMs(const Value& row) {
  const QString platform = OrderRows::upperText(row.value(QStringLiteral("platform")));
  if (platform == QLatin1String("BINANCE") || platform == QLatin1String("BYBIT") || platform == QLatin1String("BITGET")) {
    return 12'000;
  }
  return platform == QLatin1String("OKX") ? -1 : 0;
}

QString OrderPositionTpSl::resolveBitgetPositionProtectiveSideKey(bool isProtectiveOrder, const Value& positionSide,
                                                                  const Value& side) {
  const QString position = OrderRows::upperText(positionSide);
  if (position == QLatin1String("LONG") || position == QLatin1String("SHORT")) return position;
  const QString plain = OrderRows::upperText(side);
  if (plain == QLatin1String("BUY")) return isProtectiveOrder ? QStringLiteral("SHORT") : QStringLiteral("LONG");
  if (plain == QLatin1String("SELL")) return isProtectiveOrder ? QStringLiteral("LONG") : QStringLiteral("SHORT");
  return {};
}

}  // namespace kw
