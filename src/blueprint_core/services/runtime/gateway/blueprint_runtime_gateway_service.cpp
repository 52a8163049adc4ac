#include "blueprint_core/services/runtime/gateway/blueprint_runtime_gateway_service.h"

#include "blueprint_core/services/runtime/gateway/runtime_gateway_context_rules.h"
#include "blueprint_core/services/runtime/runtime_values.h"

#include <cmath>

namespace kw::runtime {

QString name(OrderMarketType type) {
  return type == OrderMarketType::futures ? QStringLiteral("futures") : QStringLiteral("spot");
}

QString BlueprintRuntimeMarketSnapshot::ohlcvKey(const QString& timeframe, qint64 count, const QString& symbol) {
  return symbol.toUpper() + u'|' + timeframe.toLower() + u'|' + QString::number(count);
}

BlueprintRuntimeLiveOrderResult BlueprintRuntimeLiveOrderResult::rejected(const QString& reason) {
  return {false, QStringLiteral("LIVE_REJECTED"), reason, {}, {}};
}

double BlueprintRuntimeLiveOrderResult::sentQuantityOr(double asked) const {
  if (!raw.isMap()) return asked;
  for (const char* key : {"normalizedQuantity", "bybitAdjustedQty"}) {
    const double sent = toDouble(raw.value(QString::fromLatin1(key)), 0.0);
    if (std::isfinite(sent) && sent > 0.0) return sent;
  }
  return asked;
}

BlueprintRuntimeGatewayContext resolveGatewayContextFromMetadata(const Value& metadata, const QString& runtimeMode,
                                                                 Value& state) {
  return resolveGatewayContext(GatewayServiceView{}, metadata, runtimeMode, state);
}

}  // namespace kw::runtime
