#include "blueprint_core/services/runtime/matching/blueprint_runtime_order_intent.h"

#include "blueprint_core/services/runtime/matching/runtime_kept_shape.h"
#include "blueprint_core/services/runtime/runtime_record_json.h"

#include <initializer_list>
#include <utility>

namespace kw::runtime {

namespace {

// The intent's twelve fields in member order and then `last`, made from a
// kept map of those keys: an order's record and update hash none of them.
// Any further keys of the shape stay null.
Value intentJson(const BlueprintRuntimeOrderIntent& i, const ValueMap& shape, Value last) {
  return Value(filledShape(shape, i.intentId, i.sourceNodeId, i.symbol, i.side, i.qty, i.requestedPrice, i.fillPrice,
                           i.orderType, i.status, i.reason, i.realizedPnl, i.fee, std::move(last)));
}

// The thirteen keys, the last one `lastKey`, and then `more`.
ValueMap intentShape(const QString& lastKey, std::initializer_list<QString> more = {}) {
  ValueMap shape = keptShape({QStringLiteral("intentId"), QStringLiteral("sourceNodeId"), QStringLiteral("symbol"),
                              QStringLiteral("side"), QStringLiteral("qty"), QStringLiteral("requestedPrice"),
                              QStringLiteral("fillPrice"), QStringLiteral("orderType"), QStringLiteral("status"),
                              QStringLiteral("reason"), QStringLiteral("realizedPnl"), QStringLiteral("fee"), lastKey},
                             more.size());
  for (const QString& key : more) shape.insert({key, Value()});
  return shape;
}

}  // namespace

Value BlueprintRuntimeOrderIntent::toJson() const {
  static const ValueMap shape = intentShape(QStringLiteral("extra"));
  return intentJson(*this, shape, extra);
}

Value BlueprintRuntimeOrderIntent::updateJson(qint64 timeMs) const {
  static const ValueMap shape = intentShape(QStringLiteral("timeMs"));
  return intentJson(*this, shape, timeMs);
}

Value BlueprintRuntimeOrderIntent::updateEvent(qint64 timeMs) const {
  static const ValueMap shape = intentShape(QStringLiteral("timeMs"), {QStringLiteral("_seq")});
  return intentJson(*this, shape, timeMs);
}

BlueprintRuntimeOrderIntent BlueprintRuntimeOrderIntent::fromJson(const Value& object) {
  using namespace record_json;
  BlueprintRuntimeOrderIntent intent;
  intent.intentId = readText(object, QStringLiteral("intentId"));
  intent.sourceNodeId = readText(object, QStringLiteral("sourceNodeId"));
  intent.symbol = readText(object, QStringLiteral("symbol"));
  intent.side = readText(object, QStringLiteral("side"));
  intent.qty = readReal(object, QStringLiteral("qty"));
  intent.requestedPrice = readReal(object, QStringLiteral("requestedPrice"));
  intent.fillPrice = readReal(object, QStringLiteral("fillPrice"));
  intent.orderType = readText(object, QStringLiteral("orderType"));
  intent.status = readText(object, QStringLiteral("status"));
  intent.reason = readText(object, QStringLiteral("reason"));
  intent.realizedPnl = readReal(object, QStringLiteral("realizedPnl"));
  intent.fee = readReal(object, QStringLiteral("fee"));
  intent.extra = readMap(object, QStringLiteral("extra"));
  return intent;
}

}  // namespace kw::runtime
