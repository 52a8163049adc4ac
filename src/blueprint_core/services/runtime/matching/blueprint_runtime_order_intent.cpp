#include "blueprint_core/services/runtime/matching/blueprint_runtime_order_intent.h"

#include "blueprint_core/services/runtime/runtime_record_json.h"

namespace kw::runtime {

namespace {

// The intent's twelve fields in member order and then `last`.
Value intentJson(const BlueprintRuntimeOrderIntent& i, const QString& lastKey, Value last) {
  return Value::object({{QStringLiteral("intentId"), i.intentId},
                        {QStringLiteral("sourceNodeId"), i.sourceNodeId},
                        {QStringLiteral("symbol"), i.symbol},
                        {QStringLiteral("side"), i.side},
                        {QStringLiteral("qty"), i.qty},
                        {QStringLiteral("requestedPrice"), i.requestedPrice},
                        {QStringLiteral("fillPrice"), i.fillPrice},
                        {QStringLiteral("orderType"), i.orderType},
                        {QStringLiteral("status"), i.status},
                        {QStringLiteral("reason"), i.reason},
                        {QStringLiteral("realizedPnl"), i.realizedPnl},
                        {QStringLiteral("fee"), i.fee},
                        {lastKey, std::move(last)}});
}

}  // namespace

Value BlueprintRuntimeOrderIntent::toJson() const { return intentJson(*this, QStringLiteral("extra"), extra); }

Value BlueprintRuntimeOrderIntent::updateJson(qint64 timeMs) const {
  return intentJson(*this, QStringLiteral("timeMs"), timeMs);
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
