/*
 * Maps a renderer's type text to a function that creates the matching settings panel. buildPanel()
 * checks its inputs, looks the text up in one static table and calls the stored builder, which
 * hands the instance, style, change callback and actions to the panel's constructor. hasPanel()
 * asks the same table, so both agree on which kinds are known. Several kinds can share one panel
 * class, and a new kind needs an entry in the table before either method finds it.
 */
#include "jov_view_chart/indicator_settings/indicator_settings_registry.h"

#include "jov_view_chart/indicator_settings/price_pane/boll_settings_panel.h"
#include "jov_view_chart/indicator_settings/price_pane/moving_average_settings_panel.h"
#include "jov_view_chart/indicator_settings/sub_pane/macd_settings_panel.h"
#include "jov_view_chart/indicator_settings/sub_pane/period_lines_settings_panel.h"
#include "jov_view_chart/indicators/overlays/ema_renderer.h"
#include "jov_view_chart/indicators/overlays/ma_renderer.h"
#include "jov_view_chart/indicators/overlays/wma_renderer.h"

// Price-pane kinds: VWAP, Donchian, SuperTrend, SAR.
#include "jov_view_chart/indicator_settings/price_pane/donchian_settings_panel.h"
#include "jov_view_chart/indicator_settings/price_pane/sar_settings_panel.h"
#include "jov_view_chart/indicator_settings/price_pane/super_trend_settings_panel.h"
#include "jov_view_chart/indicator_settings/price_pane/vwap_settings_panel.h"

// Sub-pane kinds: KDJ, ATR and CCI, OBV, Volume.
#include "jov_view_chart/indicator_settings/sub_pane/kdj_settings_panel.h"
#include "jov_view_chart/indicator_settings/sub_pane/obv_settings_panel.h"
#include "jov_view_chart/indicator_settings/sub_pane/single_line_settings_panel.h"
#include "jov_view_chart/indicator_settings/sub_pane/volume_settings_panel.h"

// Price profiles: volume profile, market profile.
#include "jov_view_chart/indicator_settings/profiles/market_profile_settings_panel.h"
#include "jov_view_chart/indicator_settings/profiles/volume_profile_settings_panel.h"

#include <QHash>

namespace kw {
namespace {

// Gives the panel constructors one common function signature, so each fits in a Builder. A Panel
// must accept these four arguments in this order, and a further parent argument must have a
// default. No parent is passed, so the caller has to put the result into a widget tree or delete
// it.
template <typename Panel>
QWidget* build(const IndicatorInstancePtr& instance, const std::shared_ptr<const JovChartStyle>& style,
               std::function<void()> onChanged, IndicatorSettingsActions* actions) {
  return new Panel(instance, style, std::move(onChanged), actions);
}

// The local static is filled on the first call and not changed afterwards, so the table does not
// depend on the order in which globals are set up, and iterators into it stay valid. Keys match by
// exact, case-sensitive text.
const QHash<QString, IndicatorSettingsRegistry::Builder>& builders() {
  static const QHash<QString, IndicatorSettingsRegistry::Builder> table{
      {QString(MARenderer::kKind), build<MovingAverageSettingsPanel>},
      {QString(EMARenderer::kKind), build<MovingAverageSettingsPanel>},
      {QString(WMARenderer::kKind), build<MovingAverageSettingsPanel>},
      {QString(indicator_kind::boll), build<BollSettingsPanel>},
      {QString(indicator_kind::macd), build<MACDSettingsPanel>},
      {QString(indicator_kind::rsi), build<PeriodLinesSettingsPanel>},
      {QString(indicator_kind::mfi), build<PeriodLinesSettingsPanel>},
      // Price-pane kinds: VWAP, Donchian, SuperTrend, SAR.
      {QStringLiteral("VWAPRenderer"), build<VWAPSettingsPanel>},
      {QString(indicator_kind::donChian), build<DonchianSettingsPanel>},
      {QString(indicator_kind::superTrend), build<SuperTrendSettingsPanel>},
      {QString(indicator_kind::sar), build<SARSettingsPanel>},
      // Sub-pane kinds: KDJ, ATR and CCI, OBV, Volume.
      {QString(indicator_kind::kdj), build<KDJSettingsPanel>},
      {QString(indicator_kind::atr), build<SingleLineSettingsPanel>},
      {QString(indicator_kind::cci), build<SingleLineSettingsPanel>},
      {QString(indicator_kind::obv), build<OBVSettingsPanel>},
      {QString(indicator_kind::volume), build<VolumeSettingsPanel>},
      // Price profiles: volume profile, market profile.
      {QString(VolumeProfileRenderer::kKind), build<VolumeProfileSettingsPanel>},
      {QString(MarketProfileRenderer::kKind), build<MarketProfileSettingsPanel>},
  };
  return table;
}

}  // namespace

QWidget* IndicatorSettingsRegistry::buildPanel(const IndicatorInstancePtr& instance,
                                               const std::shared_ptr<const JovChartStyle>& style,
                                               std::function<void()> onChanged, IndicatorSettingsActions* actions) {
  // A missing instance, renderer or actions gives null, the same answer as an unknown kind, so the
  // caller has a single case to handle.
  if (!instance || !instance->renderer() || !actions) return nullptr;
  const auto found = builders().constFind(instance->renderer()->rendererType());
  if (found == builders().constEnd()) return nullptr;
  return (*found)(instance, style, std::move(onChanged), actions);
}

// Looks at the text alone: for a known kind buildPanel() can still return null when the instance
// or the actions are missing.
bool IndicatorSettingsRegistry::hasPanel(const QString& rendererType) { return builders().contains(rendererType); }

}  // namespace kw
