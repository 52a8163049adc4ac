// A backtest window over the real editor: a built-in template replayed in
// the worker on candles from the loopback Binance, recorded as playback
// frames and played back to its end.
#include "blueprint_core/services/templates/blueprint_template_library.h"
#include "pages/blueprint/index/blueprint_controller_fixture.h"
#include "pages/window/backtest/controller/back_test_controller.h"
#include "support/binance/market_fixture.h"

#include <algorithm>

namespace kw {
namespace {

constexpr qint64 kDay = 86'400'000;
constexpr qint64 kNewestDay = 1'699'920'000'000;

class BackTestControllerReplayTest : public test::BlueprintControllerFixture {
 protected:
  void SetUp() override {
    BlueprintControllerFixture::SetUp();
    market.start();
    market.binance.setKlines(test::BinanceMarket::UsdtFutures, "BTCUSDT", "1d",
                             test::sawToothCandles(kNewestDay, 700, 100, kDay));
  }
  void TearDown() override {
    if (window) window->onClose();
    market.time->advance(1000);
    window.reset();
    BlueprintControllerFixture::TearDown();
    market.stop();
  }

  test::BinanceMarketStack market;
  std::unique_ptr<BackTestController> window;
};

TEST_F(BackTestControllerReplayTest, RecordsTheReplayAndPlaysItBackToTheEnd) {
  const auto& builtIns = BlueprintTemplateLibrary::builtIns();
  const auto grid = std::find_if(builtIns.begin(), builtIns.end(), [](const BlueprintTemplate& t) {
    return t.id == QLatin1String("tpl_demo_grid_trading");
  });
  ASSERT_NE(grid, builtIns.end());
  const BlueprintDocumentPtr document = grid->build();
  BlueprintController& editor = openDocuments({document});

  window = std::make_unique<BackTestController>(BackTestControllerArgs{.blueprintId = document->id(),
                                                                       .symbol = QStringLiteral("btcusdt"),
                                                                       .marketType = QStringLiteral("futures"),
                                                                       .interval = QStringLiteral("1d"),
                                                                       .startTimeMs = kNewestDay - 60 * kDay,
                                                                       .endTimeMs = kNewestDay,
                                                                       .initialCapital = 1000,
                                                                       .margin = 1000,
                                                                       .leverage = 10},
                                                editor);
  window->onInit();
  test::awaitSync(window->startBacktest());

  EXPECT_TRUE(window->hasCompletedRun().current());
  EXPECT_FALSE(window->isLaunchPending().current());
  const auto& frames = window->playbackFrames();
  ASSERT_FALSE(frames.empty());
  EXPECT_TRUE(std::is_sorted(frames.begin(), frames.end(), [](const auto& a, const auto& b) {
    return a.sourceIndex <= b.sourceIndex;
  })) << "ascending, one frame per step";
  ASSERT_NE(frames.back().orderRecords, nullptr) << "the end of the run froze the lists";
  EXPECT_EQ(*frames.back().orderRecords, editor.backtestOrderRecords().items());
  EXPECT_EQ(frames.back().summary, editor.backtestSummary().current());

  // The loopback market's manual time is the one installed last.
  market.time->advance(BackTestController::kPlaybackTickMs * static_cast<qint64>(frames.size() + 2));
  EXPECT_EQ(window->playbackCursor().current(), static_cast<qsizetype>(frames.size()) - 1);
  EXPECT_TRUE(window->isPlaybackPaused().current()) << "paused at the end of the frames";
  EXPECT_DOUBLE_EQ(window->playbackProgress(), 1.0);
}

}  // namespace
}  // namespace kw
