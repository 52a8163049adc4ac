#include "blueprint_core/services/runtime/gateway/blueprint_runtime_gateway_service.h"

#include "blueprint_core/services/runtime/gateway/runtime_gateway_context_rules.h"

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

BlueprintRuntimeGatewayContext resolveGatewayContextFromMetadata(const Value& metadata, const QString& runtimeMode,
                                                                 Value& state) {
  return resolveGatewayContext(GatewayServiceView{}, metadata, runtimeMode, state);
}

}  // namespace kw::runtime
