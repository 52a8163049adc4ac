// Pictures of drawings in a whole frame, over the candles, as the frame
// painter draws them: clipped to the main pane, each through the mapper.
#include "jov_view_chart/core/drawing/drawing_controller.h"
#include "jov_view_chart/drawing/fibonacci/fib_retracement_object.h"
#include "jov_view_chart/drawing/lines/line_object.h"
#include "jov_view_chart/drawing/lines/parallel_channel_object.h"
#include "jov_view_chart/drawing/measure_object.h"
#include "jov_view_chart/renderer/painter_fixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace kw {
namespace {

struct GoldenRow {
  const char* name;
  // Builds the drawing from data points of canvas pixels.
  std::function<DrawingObject::Ptr(const DrawingObject::MapperPtr&, const std::function<ChartDataPoint(QPointF)>&)>
      make;
};

class DrawingGoldenTest : public test::PainterFixture, public ::testing::WithParamInterface<GoldenRow> {};

TEST_P(DrawingGoldenTest, MatchesItsGolden) {
  Painter::Inputs in = mainInputs();
  const DrawingObject::MapperPtr frame = in.mapper;
  DrawingController drawings;
  drawings.addObject(GetParam().make(frame, [&](QPointF at) { return frame->localToData(at); }));
  in.drawingController = &drawings;
  EXPECT_TRUE(test::matchesChartGolden(paint(std::move(in)), QStringLiteral("drawing_") + GetParam().name));
}

// Start, then the further points, as the clicks placed them.
template <class T>
DrawingObject::Ptr placed(const DrawingObject::MapperPtr& mapper, const std::function<ChartDataPoint(QPointF)>& at,
                          std::vector<QPointF> clicks) {
  auto drawing = std::make_shared<T>(mapper, at(clicks[0]));
  drawing->color = QColor::fromRgba(0xFFFF5714);
  for (size_t i = 1; i < clicks.size(); ++i) {
    drawing->update(at(clicks[i]).index, at(clicks[i]).price);
    drawing->nextStep();
  }
  return drawing;
}

INSTANTIATE_TEST_SUITE_P(
    Drawings, DrawingGoldenTest,
    ::testing::Values(
        // Selected: its handles, white inner dots.
        GoldenRow{"trend_line",
                  [](const auto& mapper, const auto& at) {
                    auto line = placed<LineObject>(mapper, at, {{60, 220}, {380, 70}});
                    line->isSelected = true;
                    return line;
                  }},
        // Levels, band and labels right of the rightmost anchor.
        GoldenRow{"fib_retracement",
                  [](const auto& mapper, const auto& at) {
                    return placed<FibRetracementObject>(mapper, at, {{80, 230}, {260, 80}});
                  }},
        // Dashed middle line, the area, and the midpoint squares when selected.
        GoldenRow{"parallel_channel",
                  [](const auto& mapper, const auto& at) {
                    auto channel = placed<ParallelChannelObject>(mapper, at, {{60, 200}, {360, 120}, {60, 160}});
                    channel->isSelected = true;
                    return channel;
                  }},
        // A rise: green box, arrowed cross and the two-line label under it.
        GoldenRow{"measure",
                  [](const auto& mapper, const auto& at) {
                    return placed<MeasureObject>(mapper, at, {{120, 200}, {280, 90}});
                  }}),
    [](const ::testing::TestParamInfo<GoldenRow>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kw
