#include "exchanges/binance/user_streams/binance_futures_order_reader.h"

#include "common/models/order_row_keys.h"
#include "common/utils/general_utils.h"
#include "exchanges/binance/binance_value_readers.h"

namespace kw::binance {

namespace {

using namespace order_keys;

// The members of "o" the row reads; null where absent.
struct OrderMembers {
  const Value* symbol = nullptr;         // "s"
  const Value* side = nullptr;           // "S"
  const Value* type = nullptr;           // "o"
  const Value* price = nullptr;          // "p"
  const Value* qty = nullptr;            // "q"
  const Value* executed = nullptr;       // "z"
  const Value* status = nullptr;         // "X"
  const Value* timeInForce = nullptr;    // "f"
  const Value* stop = nullptr;           // "sp"
  const Value* tradeTime = nullptr;      // "T"
  const Value* eventTime = nullptr;      // "E"
  const Value* orderTime = nullptr;      // "O"
  const Value* orderId = nullptr;        // "i"
  const Value* clientOrderId = nullptr;  // "c"
  const Value* reduceFlag = nullptr;     // "R"
  const Value* closeFlag = nullptr;      // "cp"
  const Value* positionSide = nullptr;   // "ps"
  const Value* reduceOnly = nullptr;     // "reduceOnly"
  const Value* closePosition = nullptr;  // "closePosition"
};

// The slot of a member's key, by its code units; null for keys the row
// does not read.
const Value** slotOf(OrderMembers& m, const QString& key) {
  if (key.size() == 1) {
    switch (key.front().unicode()) {
      case u's': return &m.symbol;
      case u'S': return &m.side;
      case u'o': return &m.type;
      case u'p': return &m.price;
      case u'q': return &m.qty;
      case u'z': return &m.executed;
      case u'X': return &m.status;
      case u'f': return &m.timeInForce;
      case u'T': return &m.tradeTime;
      case u'E': return &m.eventTime;
      case u'O': return &m.orderTime;
      case u'i': return &m.orderId;
      case u'c': return &m.clientOrderId;
      case u'R': return &m.reduceFlag;
      default: return nullptr;
    }
  }
  if (key == QLatin1String("sp")) return &m.stop;
  if (key == QLatin1String("cp")) return &m.closeFlag;
  if (key == QLatin1String("ps")) return &m.positionSide;
  if (key == QLatin1String("reduceOnly")) return &m.reduceOnly;
  if (key == QLatin1String("closePosition")) return &m.closePosition;
  return nullptr;
}

bool isTextOrAbsent(const Value* v) { return !v || v->isString(); }
bool isNumberTextOrAbsent(const Value* v) { return !v || v->isString() || v->isNumber(); }
bool isIntegerOrAbsent(const Value* v) { return !v || v->isInt(); }
bool isFlagOrAbsent(const Value* v) { return !v || v->isBool(); }

QString text(const Value* v) { return v ? v->stringRef() : QString(); }
double number(const Value* v) { return v ? asDouble(*v) : 0.0; }
qint64 integer(const Value* v) { return v ? v->toInt() : 0; }
bool flag(const Value* v) { return v && v->toBool(); }
Value member(const Value* v) { return v ? *v : Value(); }

}  // namespace

FuturesOrderTpSl futuresOrderTpSl(const QString& upperType, bool protective, double trigger, double price) {
  const double reference = trigger > 0 ? trigger : price;
  return {protective && upperType.contains(QLatin1String("TAKE_PROFIT")) ? reference : 0.0,
          protective && upperType.startsWith(QLatin1String("STOP")) ? reference : 0.0};
}

std::optional<Value> readFuturesOrderRow(const Value& o) {
  if (!o.isMap()) return std::nullopt;
  OrderMembers m;
  for (const auto& [key, value] : o.asMap()) {
    if (const Value** slot = slotOf(m, key)) *slot = &value;
  }
  if (!isTextOrAbsent(m.symbol) || !isTextOrAbsent(m.side) || !isTextOrAbsent(m.type) ||
      !isTextOrAbsent(m.status) || !isTextOrAbsent(m.timeInForce) || !isNumberTextOrAbsent(m.price) ||
      !isNumberTextOrAbsent(m.qty) || !isNumberTextOrAbsent(m.executed) || !isNumberTextOrAbsent(m.stop) ||
      !isIntegerOrAbsent(m.tradeTime) || !isIntegerOrAbsent(m.eventTime) || !isIntegerOrAbsent(m.orderTime) ||
      !isFlagOrAbsent(m.reduceFlag) || !isFlagOrAbsent(m.closeFlag) || !isFlagOrAbsent(m.reduceOnly) ||
      !isFlagOrAbsent(m.closePosition)) {
    return std::nullopt;
  }

  const QString symbol = text(m.symbol);
  const QString type = text(m.type).toUpper();
  const Value status(text(m.status));
  const double price = number(m.price);
  const double qty = number(m.qty);
  const double executed = number(m.executed);
  const double stop = number(m.stop);
  const bool protective = flag(m.reduceFlag) || flag(m.closeFlag) || flag(m.reduceOnly) || flag(m.closePosition);
  const FuturesOrderTpSl tpSl = futuresOrderTpSl(type.toUpper(), protective, stop, price);
  qint64 time = integer(m.tradeTime);
  if (time == 0) time = integer(m.eventTime);
  if (time == 0) time = integer(m.orderTime);

  Value row = Value::map();
  row.mutableMap().reserve(25);
  row.insert(kSymbol, symbol);
  row.insert(kSide, text(m.side));
  row.insert(kType, type);
  row.insert(kTypeLabel, resolveFuturesOrderTypeLabel(type));
  row.insert(kPrice, price);
  row.insert(kQty, qty);
  row.insert(kBaseQty, qty);
  row.insert(kExecutedQty, executed);
  row.insert(kFilledQty, executed);
  row.insert(kStatus, status);
  row.insert(kStatusLabel, resolveOrderStatusLabel(status));
  row.insert(kTimeInForce, text(m.timeInForce));
  row.insert(kStopPrice, stop);
  row.insert(kTakeProfitPrice, tpSl.takeProfit);
  row.insert(kStopLossPrice, tpSl.stopLoss);
  row.insert(kTime, time);
  row.insert(kUpdateTime, time);
  row.insert(kOrderId, member(m.orderId));
  row.insert(kClientOrderId, member(m.clientOrderId));
  row.insert(kReduceOnly, member(m.reduceFlag));
  row.insert(kClosePosition, member(m.closeFlag));
  row.insert(kPositionSide, member(m.positionSide));
  row.insert(kIsPerpetual, GeneralUtils::resolveIsPerpetual(symbol));
  row.insert(kLeverage, 0);
  row.insert(kMarginType, QString());
  return row;
}

}  // namespace kw::binance
