#include "pages/window/debug/view/blue_prints_debug_run_settings.h"

#include "common/i18n/translation.h"
#include "pages/window/debug/controller/blue_prints_debug_controller.h"

namespace kw {

QString resolveDebugMarketTypeLabel(const QString& value) {
  const QString normal = value.trimmed().toLower();
  if (normal == QLatin1String("futures")) return kw::tr(QStringLiteral("futures_label"));
  if (normal == QLatin1String("spot")) return kw::tr(QStringLiteral("spot_label"));
  return value;
}

StrategyRunSettingsBinding debugRunSettings(BluePrintsDebugController& c) {
  StrategyRunSettingsBinding b = strategyRunSettingsOf(c);
  b.normalizeMarketType = [](const QString& text) { return StrategyRunSettings::normalizeMarketType(text); };
  b.intervalOptions = [&c] {
    QStringList intervals = c.root().executionIntervals();
    intervals.removeIf([](const QString& interval) { return interval.trimmed().isEmpty(); });
    return intervals;
  };
  b.setLeverage = [&c](double value) { c.setLeverage(value); };
  b.marketTypeOptions = {QStringLiteral("futures"), QStringLiteral("spot")};
  b.marketTypeText = [](const QString& value) { return resolveDebugMarketTypeLabel(value); };
  b.marginLabel = QStringLiteral("margin");
  b.feeLabel = QStringLiteral("fee");
  return b;
}

}  // namespace kw
