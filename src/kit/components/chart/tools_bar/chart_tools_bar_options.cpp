#include "kit/components/chart/tools_bar/chart_tools_bar_options.h"

#include "kit/style/kit_color.h"
#include "common/utils/chart_toolbar_settings.h"
#include "common/i18n/translation.h"
#include "shell/shortcuts/shortcut_hint_service.h"
#include "common/utils/trade_platform.h"

namespace kw {
namespace {

struct StyleEntry {
  ChartStyle style;
  const char* icon;
  const char* labelKey;
};

constexpr std::array<StyleEntry, 10> kStyles{{
    {ChartStyle::bars, "assets/svg/bars.svg", "chart_style_bars"},
    {ChartStyle::candles, "assets/svg/candle.svg", "chart_style_candles"},
    {ChartStyle::hollowCandles, "assets/svg/hollow_candles.svg", "chart_style_hollow_candles"},
    {ChartStyle::volumeCandles, "assets/svg/volume_candles.svg", "chart_style_volume_candles"},
    {ChartStyle::line, "assets/svg/line.svg", "chart_style_line"},
    {ChartStyle::lineWithMarkers, "assets/svg/line_with_markers.svg", "chart_style_line_with_markers"},
    {ChartStyle::stepLine, "assets/svg/step_line.svg", "chart_style_step_line"},
    {ChartStyle::area, "assets/svg/area.svg", "chart_style_area"},
    {ChartStyle::hlcArea, "assets/svg/hlc_area.svg", "chart_style_hlc_area"},
    {ChartStyle::baseline, "assets/svg/base_line.svg", "chart_style_baseline"},
}};

const StyleEntry* entryOf(ChartStyle style) {
  for (const StyleEntry& e : kStyles) {
    if (e.style == style) return &e;
  }
  return nullptr;
}

}  // namespace

std::vector<ChartIntervalOption> resolveChartIntervalOptions() {
  ChartToolbarSettings* settings = ChartToolbarSettings::current();
  if (!settings) return {};
  return chartIntervalOptionsOf(TradePlatform::platformRows(), settings->defaultDataSource().current());
}

std::vector<ChartIntervalOption> chartIntervalOptionsOf(const Value& rows, const QString& source) {
  std::vector<ChartIntervalOption> out;
  for (const Value& row : rows.asList()) {
    if (!row.isMap() || row.value(QStringLiteral("name")) != Value(source)) continue;
    const Value list = row.value(QStringLiteral("interval"));
    if (!list.isList()) return out;
    for (const Value& entry : list.asList()) {
      if (!entry.isMap()) continue;
      const Value name = entry.value(QStringLiteral("name"));
      const Value value = entry.value(QStringLiteral("value"));
      if (!name.isString() || !value.isString()) continue;
      out.push_back({name.toString(), value.toString()});
    }
    return out;
  }
  return out;
}

const std::array<ChartStyle, 10>& chartToolbarStyles() {
  static const std::array<ChartStyle, 10> styles = [] {
    std::array<ChartStyle, 10> out{};
    for (size_t i = 0; i < kStyles.size(); ++i) out[i] = kStyles[i].style;
    return out;
  }();
  return styles;
}

std::map<ChartStyle, QString> resolveChartStyleIcons() {
  std::map<ChartStyle, QString> icons;
  for (const StyleEntry& e : kStyles) icons.emplace(e.style, QString::fromLatin1(e.icon));
  return icons;
}

QString chartStyleIcon(ChartStyle style) {
  const StyleEntry* e = entryOf(style);
  return e ? QString::fromLatin1(e->icon) : kChartStyleFallbackIcon;
}

QString resolveChartStyleLabel(ChartStyle style) {
  const StyleEntry* e = entryOf(style);
  return e ? tr(QString::fromLatin1(e->labelKey)) : enumName(style);
}

ShortcutScope chartShortcutScope() { return {QStringLiteral("chart"), QStringLiteral("图表"), 20}; }

QString chartCommandTooltip(const QString& labelKey, const QString& commandId) {
  if (commandId == QLatin1String("order.create")) return ShortcutHintService::commandTooltip(labelKey, commandId);
  return ShortcutHintService::commandTooltip(labelKey, commandId, std::vector<ShortcutScope>{chartShortcutScope()});
}

void applyChartToolbarSelectedLook(ButtonWidgetOptions& options, bool selected) {
  const KitColor accent = KitColorRole::accent;
  options.borderRadius = 4;
  options.border = true;
  if (selected) {
    options.backgroundColor = accent.withOpacity(0.2);
    options.borderColor = accent;
  } else {
    options.backgroundColor = KitColor::fixed(Qt::transparent);
    options.borderColor = KitColor::fixed(Qt::transparent);
  }
}

}  // namespace kw
