// The run settings a blueprint carries for its backtests and debug replays.
#include "pages/blueprint/index/controller/blueprint_controller.h"
#include "pages/blueprint/index/project/blueprint_metadata.h"

#include <cmath>

namespace kw {

namespace {

namespace md = blueprint_metadata;

const QString kExecution = QStringLiteral("execution");

// Two stored amounts this close are the same setting.
constexpr double kSameNumberTolerance = 1e-9;

}  // namespace

void BlueprintController::writeExecutionSetting(const QStringList& metadataKeys, const QStringList& executionKeys,
                                                const Value& value) {
  updateActiveMetadata([&](Value& metadata) {
    for (const QString& key : metadataKeys) metadata.insert(key, value);
    Value execution = md::executionMetadata(metadata).shallowCopy();
    for (const QString& key : executionKeys) execution.insert(key, value);
    metadata.insert(kExecution, std::move(execution));
  });
}

void BlueprintController::writeExecutionNumberFromRaw(const QString& text,
                                                      const std::function<double(double)>& normalize,
                                                      double current, const QStringList& metadataKeys,
                                                      const QStringList& executionKeys) {
  if (!activeBlueprintSource()) return;
  const std::optional<double> parsed = tryParseUserDouble(text);
  if (!parsed) return;
  const double next = normalize(*parsed);
  if (std::abs(next - current) <= kSameNumberTolerance) return;
  writeExecutionSetting(metadataKeys, executionKeys, next);
}

void BlueprintController::setExecutionInterval(const QString& text) {
  const QString key = QStringLiteral("interval");
  writeExecutionSetting({key}, {key}, md::normalizeInterval(text, candleIntervalSetting()));
}

void BlueprintController::setExecutionMarketType(const QString& value) {
  const QString key = QStringLiteral("marketType");
  writeExecutionSetting({key}, {key}, md::normalizeMarketType(value));
}

void BlueprintController::setExecutionContractMode(const QString& text) {
  const QStringList keys = {QStringLiteral("contractMode"), QStringLiteral("mode")};
  writeExecutionSetting(keys, keys, md::normalizeContractMode(text));
}

void BlueprintController::setExecutionInitialCapitalFromRaw(const QString& text) {
  const QStringList keys = {QStringLiteral("initialCapital")};
  writeExecutionNumberFromRaw(
      text, [](double capital) { return md::normalizeInitialCapital(capital); }, activeExecutionInitialCapital(), keys,
      keys);
}

void BlueprintController::setExecutionMarginFromRaw(const QString& text) {
  const QStringList keys = {QStringLiteral("margin")};
  const double capital = activeExecutionInitialCapital();
  writeExecutionNumberFromRaw(
      text, [capital](double margin) { return md::normalizeMargin(margin, capital); }, activeExecutionMargin(), keys,
      keys);
}

void BlueprintController::setExecutionLeverageFromRaw(const QString& text) {
  const QStringList keys = {QStringLiteral("leverage")};
  writeExecutionNumberFromRaw(
      text, [](double leverage) { return md::normalizeLeverage(leverage); }, activeExecutionLeverage(), keys, keys);
}

void BlueprintController::setExecutionFeePercentFromRaw(const QString& text) {
  // The fee is kept in basis points, one value for maker and taker alike.
  writeExecutionNumberFromRaw(
      text, [](double percent) { return md::normalizeFeeBps(percent * 100, 2); }, activeExecutionFeeBps(), {},
      {QStringLiteral("feeBps"), QStringLiteral("makerFeeBps"), QStringLiteral("takerFeeBps")});
}

QStringList BlueprintController::executionIntervals() const {
  static const QStringList usual = {
      QStringLiteral("1m"),  QStringLiteral("3m"), QStringLiteral("5m"),  QStringLiteral("15m"),
      QStringLiteral("30m"), QStringLiteral("1h"), QStringLiteral("2h"),  QStringLiteral("4h"),
      QStringLiteral("6h"),  QStringLiteral("8h"), QStringLiteral("12h"), QStringLiteral("1d"),
      QStringLiteral("3d"),  QStringLiteral("1w"), QStringLiteral("1M")};
  const QString setting = candleIntervalSetting();
  QStringList out = {md::normalizeInterval({}, setting)};
  for (const QString& interval : usual) {
    const QString normalized = md::normalizeInterval(interval, setting);
    if (!out.contains(normalized)) out.append(normalized);
  }
  return out;
}

QStringList BlueprintController::executionMarketTypes() { return {QStringLiteral("spot"), QStringLiteral("futures")}; }

}  // namespace kw
