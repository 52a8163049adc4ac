#pragma once
// A backtest window over the real editor: the grid template as the active
// blueprint, daily futures candles from the loopback Binance, the real
// worker. The loopback market's manual time is the one installed last, so
// the window's timers run on market.time.
#include "blueprint_core/services/templates/blueprint_template_library.h"
#include "pages/blueprint/index/controller/blueprint_controller_fixture.h"
#include "pages/window/backtest/controller/back_test_controller.h"
#include "support/binance/market_fixture.h"

#include <algorithm>
#include <memory>

namespace kw::test {

class BackTestReplayFixture : public BlueprintControllerFixture {
 protected:
  static constexpr qint64 kDay = 86'400'000;
  static constexpr qint64 kNewestDay = 1'699'920'000'000;

  void SetUp() override {
    BlueprintControllerFixture::SetUp();
    market.start();
    market.binance.setKlines(BinanceMarket::UsdtFutures, "BTCUSDT", "1d", sawToothCandles(kNewestDay, 700, 100, kDay));
  }
  void TearDown() override {
    if (window) window->onClose();
    market.time->advance(1000);
    window.reset();
    BlueprintControllerFixture::TearDown();
    market.stop();
  }

  // The built-in template of that id in the workspace, active.
  BlueprintDocumentPtr openTemplate(QLatin1String id) {
    const auto& builtIns = BlueprintTemplateLibrary::builtIns();
    const auto found =
        std::find_if(builtIns.begin(), builtIns.end(), [id](const BlueprintTemplate& t) { return t.id == id; });
    EXPECT_NE(found, builtIns.end()) << id.data();
    if (found == builtIns.end()) return nullptr;
    const BlueprintDocumentPtr document = found->build();
    openDocuments({document});
    return document;
  }
  BlueprintDocumentPtr openGrid() { return openTemplate(QLatin1String("tpl_demo_grid_trading")); }
  // The arguments of a window for the days before the newest candle.
  static BackTestControllerArgs windowArgs(const BlueprintDocumentPtr& document, qint64 days) {
    return {.blueprintId = document->id(),
            .blueprintName = document->name(),
            .symbol = QStringLiteral("BTCUSDT"),
            .marketType = QStringLiteral("futures"),
            .contractMode = QStringLiteral("USDT"),
            .interval = QStringLiteral("1d"),
            .startTimeMs = kNewestDay - days * kDay,
            .endTimeMs = kNewestDay,
            .initialCapital = 1000,
            .margin = 1000,
            .leverage = 10};
  }
  // A window over the editor for the days before the newest candle.
  BackTestController& openWindow(const BlueprintDocumentPtr& document, qint64 days) {
    window = std::make_unique<BackTestController>(windowArgs(document, days), *controller);
    window->onInit();
    return *window;
  }
  // Ticks the playback on past the last frame.
  void playToTheEnd() {
    market.time->advance(BackTestController::kPlaybackTickMs * static_cast<qint64>(window->playbackFrames().size() + 2));
  }

  BinanceMarketStack market;
  std::unique_ptr<BackTestController> window;
};

}  // namespace kw::test
