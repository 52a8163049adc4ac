#pragma once

#include "jov_view_chart/core/indicators/indicator_renderer.h"
#include "jov_view_chart/core/k_line_entity.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace kw::test {

// A renderer of any kind that draws nothing and counts its draws.
class FakeIndicatorRenderer final : public IndicatorRenderer {
 public:
  FakeIndicatorRenderer(QString kind, bool isMain, double defaultPaneHeight,
                        std::optional<QString> shortName = std::nullopt)
      : IndicatorRenderer(std::move(kind), isMain, defaultPaneHeight, std::move(shortName)) {}

  void draw(QPainter&, const QRectF&, std::span<const KLineEntity>, const JovPriceBounds&, qint64, double,
            double) override {
    ++draws;
  }

  int draws = 0;
};

inline IndicatorRendererPtr subPaneRenderer(QLatin1String kind = indicator_kind::macd, double height = 80) {
  return std::make_shared<FakeIndicatorRenderer>(QString(kind), false, height);
}
inline IndicatorRendererPtr mainPaneRenderer(QLatin1String kind = indicator_kind::ma) {
  return std::make_shared<FakeIndicatorRenderer>(QString(kind), true, 0);
}

// Candles a minute apart from 0 ms, each spanning [low, high] with the
// given volume; open below close.
inline KLineList candleList(const std::vector<std::pair<double, double>>& lowHigh, double volume = 10) {
  auto list = std::make_shared<std::vector<KLineEntity>>();
  qint64 t = 0;
  for (const auto& [low, high] : lowHigh) {
    list->push_back(KLineEntity{low, high, low, high, volume, t});
    t += 60'000;
  }
  return list;
}
// `count` candles all spanning [low, high].
inline KLineList flatCandles(int count, double low = 100, double high = 100) {
  return candleList(std::vector<std::pair<double, double>>(size_t(count), {low, high}));
}
inline KLineList listOf(std::vector<KLineEntity> candles) {
  return std::make_shared<const std::vector<KLineEntity>>(std::move(candles));
}

}  // namespace kw::test
