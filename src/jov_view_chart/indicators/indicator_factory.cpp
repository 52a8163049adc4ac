#include "jov_view_chart/indicators/indicator_factory.h"

#include "foundation/errors.h"
#include "jov_view_chart/core/jov_chart_style.h"
#include "jov_view_chart/indicators/overlays/boll_renderer.h"
#include "jov_view_chart/indicators/overlays/don_chian_renderer.h"
#include "jov_view_chart/indicators/overlays/ema_renderer.h"
#include "jov_view_chart/indicators/overlays/ma_renderer.h"
#include "jov_view_chart/indicators/overlays/sar_renderer.h"
#include "jov_view_chart/indicators/overlays/super_trend_renderer.h"
#include "jov_view_chart/indicators/overlays/vwap_renderer.h"
#include "jov_view_chart/indicators/overlays/wma_renderer.h"
#include "jov_view_chart/indicators/profiles/market_profile_renderer.h"
#include "jov_view_chart/indicators/profiles/volume_profile_renderer.h"
#include "jov_view_chart/indicators/sub_panes/atr_renderer.h"
#include "jov_view_chart/indicators/sub_panes/cci_renderer.h"
#include "jov_view_chart/indicators/sub_panes/kdj_renderer.h"
#include "jov_view_chart/indicators/sub_panes/macd_renderer.h"
#include "jov_view_chart/indicators/sub_panes/mfi_renderer.h"
#include "jov_view_chart/indicators/sub_panes/obv_renderer.h"
#include "jov_view_chart/indicators/sub_panes/rsi_renderer.h"
#include "jov_view_chart/indicators/sub_panes/volume_renderer.h"

#include <functional>
#include <utility>
#include <vector>

namespace kw {
namespace {

using Make = std::function<IndicatorRendererPtr()>;

template <class Renderer>
Make plain() {
  return [] { return std::make_shared<Renderer>(); };
}

// The coloured kinds take a default style's colours, never the chart's own.
template <class Renderer>
Make coloured() {
  return [] {
    const JovChartStyle style;
    return std::make_shared<Renderer>(style.upColor, style.downColor);
  };
}

const std::vector<std::pair<QString, Make>>& table() {
  static const std::vector<std::pair<QString, Make>> entries{
      {QStringLiteral("MACD"), coloured<MACDRenderer>()},
      {QStringLiteral("MA"), plain<MARenderer>()},
      {QStringLiteral("RSI"), plain<RSIRenderer>()},
      {QStringLiteral("BOLL"), plain<BollRenderer>()},
      {QStringLiteral("EMA"), plain<EMARenderer>()},
      {QStringLiteral("WMA"), plain<WMARenderer>()},
      {QStringLiteral("VWAP"), plain<VWAPRenderer>()},
      {QStringLiteral("SuperTrend"), plain<SuperTrendRenderer>()},
      {QStringLiteral("SAR"), plain<SARRenderer>()},
      {QStringLiteral("ATR"), plain<ATRRenderer>()},
      {QStringLiteral("CCI"), plain<CCIRenderer>()},
      {QStringLiteral("DonChian"), plain<DonChianRenderer>()},
      {QStringLiteral("KDJ"), plain<KDJRenderer>()},
      {QStringLiteral("MFI"), plain<MFIRenderer>()},
      {QStringLiteral("OBV"), plain<OBVRenderer>()},
      {QStringLiteral("Volume"), coloured<VolumeRenderer>()},
      {QStringLiteral("VOL"), coloured<VolumeRenderer>()},
      {QStringLiteral("Volume Profile"), coloured<VolumeProfileRenderer>()},
      {QStringLiteral("VPVR"), coloured<VolumeProfileRenderer>()},
      {QStringLiteral("Market Profile"), coloured<MarketProfileRenderer>()},
      {QStringLiteral("TPO"), coloured<MarketProfileRenderer>()},
  };
  return entries;
}

}  // namespace

const QStringList& IndicatorFactory::names() {
  static const QStringList all = [] {
    QStringList out;
    for (const auto& entry : table()) out << entry.first;
    return out;
  }();
  return all;
}

IndicatorRendererPtr createIndicator(const QString& name) {
  for (const auto& [accepted, make] : table()) {
    if (accepted == name) return make();
  }
  throw Error(QStringLiteral("Unknown indicator: ") + name);
}

}  // namespace kw
