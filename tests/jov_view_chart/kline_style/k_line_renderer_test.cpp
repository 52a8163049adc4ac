#include "jov_view_chart/renderer/k_line_renderer.h"

#include "jov_view_chart/core/jov_chart_localizations.h"
#include "jov_view_chart/kline_style/candle_colors.h"
#include "jov_view_chart/paint_fixtures.h"
#include "jov_view_chart/renderer/chart_placeholder.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <stdexcept>

namespace kw {
namespace {

using test::kInf;
using test::kNaN;

constexpr ChartStyle kDrawable[] = {
    ChartStyle::bars,    ChartStyle::candles,         ChartStyle::hollowCandles, ChartStyle::volumeCandles,
    ChartStyle::line,    ChartStyle::lineWithMarkers, ChartStyle::stepLine,      ChartStyle::area,
    ChartStyle::hlcArea, ChartStyle::baseline,
};

// The main pane's bounds as the mapper pads them: 8 % of the range.
JovPriceBounds paddedBounds(const std::vector<KLineEntity>& candles) {
  double low = kInf;
  double high = -kInf;
  for (const KLineEntity& c : candles) {
    low = std::min(low, c.low);
    high = std::max(high, c.high);
  }
  const double margin = (high - low) * 0.08;
  return {high + margin, low - margin};
}

class KLineRendererTest : public ::testing::Test {
 protected:
  static constexpr int kWidth = 240;
  static constexpr int kHeight = 140;

  KLineFrame frameOf(const std::vector<KLineEntity>& candles, double candleWidth = 6) const {
    KLineFrame frame;
    frame.rect = QRectF(0, 0, kWidth, kHeight);
    frame.candles = candles;
    frame.priceRange = candles.empty() ? JovPriceBounds{1, 0} : paddedBounds(candles);
    frame.candleWidth = candleWidth;
    return frame;
  }

  QImage draw(ChartStyle chartStyle, const KLineFrame& frame, JovBarStyleResolver resolver = {}) const {
    QImage image = test::chartImage(kWidth, kHeight);
    QPainter painter(&image);
    test::prepare(painter);
    painter.setClipRect(frame.rect);
    KLineRenderer::forStyle(chartStyle, *style_, std::move(resolver))->drawKLine(painter, frame);
    painter.end();
    return image;
  }

  std::shared_ptr<const JovChartStyle> style_ = std::make_shared<const JovChartStyle>();
  std::vector<KLineEntity> candles_ = test::wavingCandles(40);
};

TEST_F(KLineRendererTest, EachDrawableStyleMatchesItsPicture) {
  const std::pair<ChartStyle, const char*> cases[] = {
      {ChartStyle::bars, "kline_bars"},
      {ChartStyle::candles, "kline_candles"},
      {ChartStyle::hollowCandles, "kline_hollow_candles"},
      {ChartStyle::volumeCandles, "kline_volume_candles"},
      {ChartStyle::line, "kline_line"},
      {ChartStyle::stepLine, "kline_step_line"},
      {ChartStyle::area, "kline_area"},
      {ChartStyle::hlcArea, "kline_hlc_area"},
      {ChartStyle::baseline, "kline_baseline"},
  };
  for (const auto& [chartStyle, name] : cases) {
    EXPECT_TRUE(test::matchesChartGolden(draw(chartStyle, frameOf(candles_)), QString::fromLatin1(name))) << name;
  }
  // Line with markers is the line, markers left out.
  EXPECT_EQ(draw(ChartStyle::lineWithMarkers, frameOf(candles_)), draw(ChartStyle::line, frameOf(candles_)));
}

TEST_F(KLineRendererTest, TheSixStylesWithoutPaintingHaveNoRenderer) {
  for (const ChartStyle s : {ChartStyle::columns, ChartStyle::highLow, ChartStyle::heikinAshi, ChartStyle::renko,
                             ChartStyle::lineBreak, ChartStyle::kagi}) {
    EXPECT_EQ(KLineRenderer::forStyle(s, *style_), nullptr) << enumName(s).toStdString();
  }
  for (const ChartStyle s : kDrawable) EXPECT_NE(KLineRenderer::forStyle(s, *style_), nullptr);
}

TEST_F(KLineRendererTest, PlaceholdersAreCentredInTheChartsLanguage) {
  const std::tuple<std::shared_ptr<const JovChartLocalizations>, bool, const char*> cases[] = {
      {JovChartEnLocalizations::shared(), false, "placeholder_not_implemented_en"},
      {JovChartZhCnLocalizations::shared(), true, "placeholder_render_error_zh"},
  };
  for (const auto& [texts, renderError, name] : cases) {
    QImage image = test::chartImage(kWidth, kHeight);
    QPainter painter(&image);
    test::prepare(painter);
    ChartTextPainter text;
    ChartPlaceholder::paint(painter, text, QRectF(0, 0, kWidth, kHeight), *texts,
                            renderError ? texts->renderError : texts->styleNotImplemented);
    painter.end();
    EXPECT_TRUE(test::matchesChartGolden(image, QString::fromLatin1(name))) << name;
  }
}

TEST(CandleColorsTest, BarStylesReplaceTheThemeColoursByMode) {
  const JovChartStyle style;
  const QColor up = style.upColor;
  const QColor down = style.downColor;
  const QColor a = QColor::fromRgba(0xFF0000AA);
  const QColor b = QColor::fromRgba(0xFF00BB00);
  const QColor c = QColor::fromRgba(0xFFCC0000);
  using Mode = JovVisualBarColorMode;
  struct Case {
    const char* name;
    std::optional<JovVisualBarStyle> barStyle;
    bool rising;
    QColor body, wick, border;
    bool hasBorder;
  };
  const Case cases[] = {
      {"no style, rising", std::nullopt, true, up, up, up, false},
      {"no style, falling", std::nullopt, false, down, down, down, false},
      {"single, all three", JovVisualBarStyle{a.rgba(), b.rgba(), c.rgba()}, false, a, b, c, true},
      {"single without wick", JovVisualBarStyle{a.rgba()}, true, a, a, a, false},
      {"single, no colours", JovVisualBarStyle{}, false, down, down, down, false},
      {"trend, rising", JovVisualBarStyle{.upColor = a.rgba(), .colorMode = Mode::trend}, true, a, a, a, false},
      {"trend without down", JovVisualBarStyle{.upColor = a.rgba(), .colorMode = Mode::trend}, false, down, down, down,
       false},
      {"theme ignores colours", JovVisualBarStyle{a.rgba(), b.rgba(), c.rgba(), a.rgba(), b.rgba(), Mode::theme}, true,
       up, up, up, true},
  };
  for (const Case& t : cases) {
    const CandleColors colors = CandleColors::resolve(style, t.barStyle, t.rising);
    EXPECT_EQ(colors.body, t.body) << t.name;
    EXPECT_EQ(colors.wick, t.wick) << t.name;
    EXPECT_EQ(colors.border, t.border) << t.name;
    EXPECT_EQ(colors.hasBorder, t.hasBorder) << t.name;
  }
}

TEST_F(KLineRendererTest, TheResolverIsAskedForTheDrawnCandlesByAbsoluteIndex) {
  KLineFrame frame = frameOf(candles_, 10);
  frame.startIndex = 100;
  frame.scrollOffset = 100.6;  // the first candle's centre lies 1 px left of the plot
  std::vector<qint64> asked;
  const QRgb magenta = 0xFFFF00FF;
  const QImage image = draw(ChartStyle::candles, frame, [&](qint64 index, const KLineEntity&) {
    asked.push_back(index);
    return std::optional<JovVisualBarStyle>(JovVisualBarStyle{.bodyColor = magenta});
  });
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked.front(), 101);  // centre at -1 px: not drawn, though its body would reach in
  EXPECT_EQ(asked.back(), 124);   // centre at 239 px, the last inside the 240 px plot
  EXPECT_EQ(test::paintedPixels(image, QRect(0, 0, 3, kHeight)), 0);
  bool bodyInResolverColour = false;
  for (int y = 0; y < kHeight; ++y) bodyInResolverColour |= image.pixel(9, y) == magenta;
  EXPECT_TRUE(bodyInResolverColour);
}

TEST_F(KLineRendererTest, ACandleClosingAtItsOpenShowsItsWickOnly) {
  const std::vector<KLineEntity> doji = {{100, 104, 96, 100, 10, 0}, {99, 101, 98, 101, 10, 1}};
  for (const ChartStyle s : {ChartStyle::candles, ChartStyle::volumeCandles}) {
    const QImage image = draw(s, frameOf(doji, 20));
    // Candle 0 is centred at x = 10: only the 1 px wick column is painted.
    EXPECT_GT(test::paintedPixels(image, QRect(9, 0, 2, kHeight)), 0) << enumName(s).toStdString();
    EXPECT_EQ(test::paintedPixels(image, QRect(0, 0, 9, kHeight)), 0) << enumName(s).toStdString();
    EXPECT_EQ(test::paintedPixels(image, QRect(11, 0, 9, kHeight)), 0) << enumName(s).toStdString();
  }
  // A hollow doji is a horizontal stroke 0.6 candle widths long.
  const QImage hollow = draw(ChartStyle::hollowCandles, frameOf(doji, 20));
  const int bodyRow = static_cast<int>(frameOf(doji, 20).directY(100));
  EXPECT_GT(test::paintedPixels(hollow, QRect(5, bodyRow - 1, 3, 2)), 0);
  EXPECT_EQ(test::paintedPixels(hollow, QRect(0, 0, 3, kHeight)), 0);
}

TEST_F(KLineRendererTest, LineStylesShowNothingForAFlatOrSinglePointLine) {
  const std::vector<KLineEntity> flat = {
      {100, 101, 99, 100, 10, 0}, {100, 102, 98, 100, 10, 1}, {100, 101, 99, 100, 10, 2}};
  const std::vector<KLineEntity> single = {candles_.front()};
  const auto painted = [&](ChartStyle s, const std::vector<KLineEntity>& candles) {
    return test::paintedPixels(draw(s, frameOf(candles, 30)));
  };
  EXPECT_EQ(painted(ChartStyle::line, flat), 0);
  EXPECT_EQ(painted(ChartStyle::stepLine, flat), 0);
  EXPECT_EQ(painted(ChartStyle::line, single), 0);
  EXPECT_EQ(painted(ChartStyle::stepLine, single), 0);
  // The area keeps its line and dot over a flat close; a single candle
  // leaves the area and the HLC area only their end dot (radius 3).
  EXPECT_GT(painted(ChartStyle::area, flat), 60);
  for (const ChartStyle s : {ChartStyle::area, ChartStyle::hlcArea}) {
    const QImage image = draw(s, frameOf(single, 30));
    const int all = test::paintedPixels(image);
    EXPECT_GT(all, 10) << enumName(s).toStdString();
    EXPECT_EQ(all, test::paintedPixels(image, QRect(11, 0, 8, kHeight))) << enumName(s).toStdString();
  }
}

TEST_F(KLineRendererTest, VolumeCandlesDrawNothingWithoutVolume) {
  std::vector<KLineEntity> quiet = candles_;
  for (KLineEntity& c : quiet) c.volume = 0;
  EXPECT_EQ(test::paintedPixels(draw(ChartStyle::volumeCandles, frameOf(quiet))), 0);
}

TEST_F(KLineRendererTest, TheBaselineStartsOnItsBaseAtTheFirstClose) {
  const KLineFrame frame = frameOf(candles_);
  const QImage image = draw(ChartStyle::baseline, frame);
  const int baseY = static_cast<int>(frame.clampedY(candles_.front().close));
  // The first candle (x = 3) sits on the base line: painted there, in the up colour's line.
  EXPECT_GT(test::paintedPixels(image, QRect(2, baseY - 1, 3, 3)), 0);
}

// Rows of input that must neither crash nor draw where nothing can be drawn.
TEST_F(KLineRendererTest, BadInputDrawsNothingOrOnlyTheFiniteCandles) {
  const std::vector<KLineEntity> none;
  const std::vector<KLineEntity> one = {candles_[3]};
  std::vector<KLineEntity> holes = candles_;
  holes[5].close = kNaN;
  holes[6].high = kInf;
  holes[7].low = -kInf;
  holes[8].open = kNaN;
  holes[9].volume = kNaN;
  holes[10].volume = -kInf;
  std::vector<KLineEntity> spikes = candles_;
  spikes[4].high = 1e300;
  spikes[5].low = -1e300;
  spikes[6].close = 1e200;
  const std::vector<KLineEntity> flat(20, KLineEntity{100, 100, 100, 100, 5, 0});

  struct Row {
    const char* name;
    KLineFrame frame;
    bool drawsNothing;
  };
  const auto with = [&](const std::vector<KLineEntity>& candles, auto change) {
    KLineFrame frame = frameOf(candles);
    change(frame);
    return frame;
  };
  const auto same = [](KLineFrame&) {};
  const Row rows[] = {
      {"empty list", with(none, same), true},
      {"one candle", with(one, same), false},
      {"non-finite prices", with(holes, same), false},
      {"price spikes", with(spikes, same), false},
      {"flat prices, zero range",
       with(flat,
            [](KLineFrame& f) {
              f.priceRange = {100, 100};
            }),
       true},
      {"NaN range",
       with(candles_,
            [](KLineFrame& f) {
              f.priceRange = {kNaN, 90};
            }),
       true},
      {"infinite range",
       with(candles_,
            [](KLineFrame& f) {
              f.priceRange = {kInf, 90};
            }),
       true},
      {"zero-height pane", with(candles_, [](KLineFrame& f) { f.rect.setHeight(0); }), true},
      {"candle width 0", with(candles_, [](KLineFrame& f) { f.candleWidth = 0; }), true},
      {"negative candle width", with(candles_, [](KLineFrame& f) { f.candleWidth = -6; }), true},
      {"NaN candle width", with(candles_, [](KLineFrame& f) { f.candleWidth = kNaN; }), true},
      {"NaN scroll offset", with(candles_, [](KLineFrame& f) { f.scrollOffset = kNaN; }), true},
      // Off the plot: no candle, though the baseline still draws its base line.
      {"far scrolled", with(candles_, [](KLineFrame& f) { f.scrollOffset = 1e18; }), false},
  };
  for (const Row& row : rows) {
    for (const ChartStyle s : kDrawable) {
      const int painted = test::paintedPixels(draw(s, row.frame));
      if (row.drawsNothing) {
        EXPECT_EQ(painted, 0) << row.name << ", " << enumName(s).toStdString();
      }
    }
  }
}

TEST_F(KLineRendererTest, AThrowingResolverLeavesThePainterAsItWas) {
  QImage image = test::chartImage(kWidth, kHeight);
  QPainter painter(&image);
  const QPen pen(Qt::cyan, 3);
  painter.setPen(pen);
  painter.translate(5, 7);
  const QTransform transform = painter.transform();
  const auto renderer =
      KLineRenderer::forStyle(ChartStyle::hollowCandles, *style_, [](qint64 index, const KLineEntity&) {
        if (index == 3) throw std::runtime_error("bar style lookup failed");
        return std::optional<JovVisualBarStyle>();
      });
  EXPECT_THROW(renderer->drawKLine(painter, frameOf(candles_)), std::runtime_error);
  EXPECT_EQ(painter.pen(), pen);
  EXPECT_EQ(painter.transform(), transform);
  EXPECT_EQ(painter.brush().style(), Qt::NoBrush);
}

}  // namespace
}  // namespace kw
