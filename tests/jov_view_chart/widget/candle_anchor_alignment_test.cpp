#include "foundation/scheduler.h"
#include "jov_view_chart/core/drawing/drawing_controller.h"
#include "jov_view_chart/core/drawing/drawing_tools.h"
#include "jov_view_chart/core/jov_chart_controller.h"
#include "jov_view_chart/widget/jov_chart_widget.h"

#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

namespace kw {
namespace {

constexpr QRgb kGround = 0xFF16181C;
constexpr QRgb kInk = 0xFFFF00FF;
constexpr double kCandleWidth = 10;
constexpr qint64 kTall = 7;

// Flat candles about 100 and one tall rising candle (100 to 110), so the
// rows between 102 and 110 show only that candle's body.
KLineList oneTallCandle() {
  auto list = std::make_shared<std::vector<KLineEntity>>();
  for (qint64 i = 0; i < 20; ++i) {
    KLineEntity c{.open = 100, .high = 100.5, .low = 99.5, .close = 100, .timestamp = i * 3'600'000};
    if (i == kTall) c = {.open = 100, .high = 110, .low = 100, .close = 110, .timestamp = i * 3'600'000};
    list->push_back(c);
  }
  return list;
}

int distance(QRgb a, QRgb b) {
  return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
}

// The weighted mean x (pixel centres) of where `image` differs from
// `reference` along row y inside the plot (the axis column and its edge
// left out); none where it does not.
std::optional<double> centreOfDifference(const QImage& image, const QImage& reference, int y,
                                         const ChartCoordinateMapper& mapper) {
  double sum = 0;
  double weight = 0;
  const int left = int(mapper.plotLeft()) + 2;
  const int right = int(mapper.plotLeft() + mapper.chartContentWidth()) - 2;
  for (int x = left; x < right; ++x) {
    const int d = distance(image.pixel(x, y), reference.pixel(x, y));
    sum += d * (x + 0.5);
    weight += d;
  }
  if (weight == 0) return std::nullopt;
  return sum / weight;
}

struct AlignmentCase {
  const char* name;
  PriceAxisAlignment axis;
};

void PrintTo(const AlignmentCase& c, std::ostream* out) { *out << c.name; }

class CandleAnchorAlignmentTest : public ::testing::TestWithParam<AlignmentCase> {
 protected:
  void SetUp() override {
    parent_.resize(600, 400);
    widget_ = new JovChartWidget(&parent_);
    widget_->setGeometry(0, 0, 600, 400);
    JovChartStyle style{.timeZone = JovChartTimeZone::utc()};
    style.backgroundColor = QColor::fromRgba(kGround);
    style.showGrid = false;
    style.showCurrentPrice = false;
    style.priceAxisAlignment = GetParam().axis;
    JovChartWidgetOptions o;
    o.controller = &chart_;
    o.drawingController = &drawings_;
    o.candles = oneTallCandle();
    o.currentPrice = 100;
    o.style = std::make_shared<const JovChartStyle>(style);
    widget_->setOptions(o);
    parent_.show();
    time_->runPending();
    chart_.setScale(20, kCandleWidth, 0);
    chart_.setInitialScrollOffset(0);
  }

  const ChartCoordinateMapper& mapper() const { return *widget_->mapper(); }

  ScopedManualTime time_;
  JovChartController chart_;
  DrawingController drawings_;
  QWidget parent_;
  JovChartWidget* widget_ = nullptr;
};

// A press on a candle's centre anchors at that candle, and the drawing
// paints on the centre of the candle's body, as the candles are painted.
TEST_P(CandleAnchorAlignmentTest, APressOnACandlesCentreAnchorsOnItAndPaintsOnItsBody) {
  const int row = int(mapper().priceToScreenY(106));
  const QImage candles = widget_->grab().toImage();
  QImage ground(candles.size(), candles.format());
  ground.fill(kGround);
  const std::optional<double> body = centreOfDifference(candles, ground, row, mapper());
  ASSERT_TRUE(body);

  const double centre = mapper().candleCenterX(double(kTall));
  EXPECT_NEAR(*body, centre, 0.5) << "the candle itself";
  chart_.setTool(std::make_shared<VerticalLineTool>());
  QTest::mouseClick(widget_, Qt::LeftButton, Qt::NoModifier, QPoint(int(centre), row));
  ASSERT_EQ(drawings_.objects().size(), 1u);
  const DrawingObject::Ptr line = drawings_.objects().front();
  EXPECT_NEAR(line->startIndex(), double(kTall), 0.5 / kCandleWidth);
  EXPECT_DOUBLE_EQ(mapper().localToData(mapper().dataToScreen(3, 104)).index, 3) << "one conversion and its inverse";

  line->color = QColor::fromRgba(kInk);
  drawings_.setSelectedObject(nullptr);
  chart_.hideCrosshair();
  const QImage drawn = widget_->grab().toImage();
  const std::optional<double> ink = centreOfDifference(drawn, candles, row, mapper());
  ASSERT_TRUE(ink);
  EXPECT_NEAR(*ink, *body, 0.5);
}

INSTANTIATE_TEST_SUITE_P(Axes, CandleAnchorAlignmentTest,
                         ::testing::Values(AlignmentCase{"rightAxis", PriceAxisAlignment::right},
                                           AlignmentCase{"leftAxis", PriceAxisAlignment::left}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kw
