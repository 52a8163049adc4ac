#include "pages/blueprint/index/blueprint_metadata.h"

namespace kw::blueprint_metadata {

Value normalizeMetadata(const Value& metadata, const Defaults&) { return metadata.deepCopy(); }
Value executionMetadata(const Value&) { return Value::map(); }
double toDouble(const Value&, double fallback) { return fallback; }
qint64 toInt(const Value&, qint64 fallback) { return fallback; }
double normalizeFeeBps(const Value&, double fallback) { return fallback; }
double normalizeLeverage(const Value&) { return 10; }
double normalizeMargin(const Value&, double fallback) { return fallback; }
double normalizeInitialCapital(const Value&) { return 10000; }
QString normalizeInterval(const QString& text, const QString&) { return text; }
QString normalizeContractMode(const QString& text, const QString&) { return text; }
QString normalizeMarketType(const QString&) { return QStringLiteral("spot"); }
QString normalizeAccountKey(const QString& text, const QString&) { return text; }
QString normalizeBlueprintVisibility(const QString&) { return QStringLiteral("public"); }
QString normalizeProjectMarketScope(const QString&) { return QStringLiteral("all"); }
Value projectCustomParameterMapsFromMetadata(const Value&) { return Value::list(); }
std::optional<Value> normalizeProjectCustomParameterMap(const Value&) { return std::nullopt; }
QString projectCustomParameterId(const QString& nodeId, const QString& paramKey) {
  return nodeId + QStringLiteral("::") + paramKey;
}

}  // namespace kw::blueprint_metadata
