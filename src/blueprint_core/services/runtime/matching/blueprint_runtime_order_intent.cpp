#include "blueprint_core/services/runtime/matching/blueprint_runtime_order_intent.h"

#include "blueprint_core/services/runtime/runtime_record_json.h"

namespace kw::runtime {

Value BlueprintRuntimeOrderIntent::toJson() const {
  return Value::object({{QStringLiteral("intentId"), intentId},
                        {QStringLiteral("sourceNodeId"), sourceNodeId},
                        {QStringLiteral("symbol"), symbol},
                        {QStringLiteral("side"), side},
                        {QStringLiteral("qty"), qty},
                        {QStringLiteral("requestedPrice"), requestedPrice},
                        {QStringLiteral("fillPrice"), fillPrice},
                        {QStringLiteral("orderType"), orderType},
                        {QStringLiteral("status"), status},
                        {QStringLiteral("reason"), reason},
                        {QStringLiteral("realizedPnl"), realizedPnl},
                        {QStringLiteral("fee"), fee},
                        {QStringLiteral("extra"), extra}});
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
