#include "jov_view_chart/renderer/crosshair_snapshot.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace kw::detail {
namespace {

struct FrameNow {
  size_t data = 11;
  size_t tradeLines = 22;
  QRectF main{0, 0, 400, 200};
  std::vector<QRectF> panes = std::vector<QRectF>(1, QRectF(0, 210, 400, 60));
  double candleWidth = 8;
  double scrollOffset = 12.25;
};

struct MatchCase {
  const char* name;
  std::function<void(FrameNow&)> change;
  bool matches;
};

class SnapshotMatchTest : public ::testing::TestWithParam<MatchCase> {};

TEST_P(SnapshotMatchTest, HoldsWithinTheTolerancesAndUnderTheSameSignatures) {
  const FrameNow stored;
  CrosshairSnapshot snapshot;
  snapshot.dataSignature = stored.data;
  snapshot.tradeLineSignature = stored.tradeLines;
  snapshot.mainRect = stored.main;
  snapshot.paneRects = stored.panes;
  snapshot.candleWidth = stored.candleWidth;
  snapshot.scrollOffset = stored.scrollOffset;
  FrameNow now;
  GetParam().change(now);
  EXPECT_EQ(snapshot.matches(now.data, now.tradeLines, now.main, now.panes, now.candleWidth, now.scrollOffset),
            GetParam().matches);
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Frames, SnapshotMatchTest,
    ::testing::Values(
        MatchCase{"same", [](FrameNow&) {}, true},
        MatchCase{"otherData", [](FrameNow& f) { f.data = 12; }, false},
        MatchCase{"otherTradeLines", [](FrameNow& f) { f.tradeLines = 23; }, false},
        MatchCase{"scrollOfOneMillionth", [](FrameNow& f) { f.scrollOffset += 1e-6; }, true},
        MatchCase{"scrollBeyond", [](FrameNow& f) { f.scrollOffset += 2e-6; }, false},
        MatchCase{"zoomBeyond", [](FrameNow& f) { f.candleWidth -= 2e-6; }, false},
        MatchCase{"scrollNaN", [](FrameNow& f) { f.scrollOffset = kNaN; }, false},
        MatchCase{"mainTopHalfAPixel", [](FrameNow& f) { f.main.moveTop(0.5); }, true},
        MatchCase{"mainTaller", [](FrameNow& f) { f.main.setHeight(200.6); }, false},
        MatchCase{"mainWiderOnly", [](FrameNow& f) { f.main.setWidth(300); }, true},
        MatchCase{"paneMovedHalfAPixel", [](FrameNow& f) { f.panes[0].moveTop(210.5); }, true},
        MatchCase{"paneMovedBeyond", [](FrameNow& f) { f.panes[0].moveTop(209.4); }, false},
        MatchCase{"paneShorter", [](FrameNow& f) { f.panes[0].setHeight(59.3); }, false},
        MatchCase{"paneAdded", [](FrameNow& f) { f.panes.push_back(QRectF(0, 280, 400, 40)); }, false}),
    [](const ::testing::TestParamInfo<MatchCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kw::detail
