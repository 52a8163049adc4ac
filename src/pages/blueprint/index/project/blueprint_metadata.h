#pragma once

#include "foundation/value.h"

#include <QString>

#include <optional>

namespace kw::blueprint_metadata {

// What normalising needs from outside: the default execution account's
// key and the candle interval setting ("" when there is none).
struct Defaults {
  QString accountKey;
  QString intervalSetting;
};

// The metadata with the editor's project keys and an "execution" map; the
// input is not changed. Throws kw::Error for an "execution" that is no map
// or "options" that are no list.
Value normalizeMetadata(const Value& metadata, const Defaults& defaults);

// A protected runtime package: "sourceAvailable" false, "packageType"
// "runtime" or a "runtimeBundle" map.
bool isProtectedMetadata(const Value& metadata);

// The "execution" map, or an empty map.
Value executionMetadata(const Value& metadata);

// A value's text form; "" for an absent (null) value.
QString textOf(const Value& value);

double toDouble(const Value& value, double fallback = 0);
qint64 toInt(const Value& value, qint64 fallback = 0);
double normalizeFeeBps(const Value& value, double fallback);
double normalizeLeverage(const Value& value);
double normalizeMargin(const Value& value, double fallback);
double normalizeInitialCapital(const Value& value);
QString normalizeInterval(const QString& text, const QString& intervalSetting);
QString normalizeContractMode(const QString& text, const QString& fallback = QStringLiteral("USDT"));
QString normalizeMarketType(const QString& text);
QString normalizeAccountKey(const QString& text, const QString& fallback);
QString normalizeBlueprintVisibility(const QString& text);
QString normalizeProjectMarketScope(const QString& text);

// The project custom parameters, first of each id kept.
Value projectCustomParameterMapsFromMetadata(const Value& metadata);
std::optional<Value> normalizeProjectCustomParameterMap(const Value& map);
QString projectCustomParameterId(const QString& nodeId, const QString& paramKey);

}  // namespace kw::blueprint_metadata
