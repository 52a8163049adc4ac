#pragma once
// A debug controller over the fake editor, and a shown window to put the
// debug window's views in.

#include "pages/window/backtest/back_test_view_fixture.h"
#include "pages/window/debug/controller/blue_prints_debug_controller.h"
#include "pages/window/debug/debug_frames_fixture.h"

namespace kw::test {

class DebugPageViewTest : public ::testing::Test {
 protected:
  void SetUp() override { Translation::ensureRegistered(); }
  void TearDown() override { controller.onClose(); }

  template <class W>
  W* shown(W* view, QSize size) {
    return showAlone(window, view, size);
  }

  static BluePrintsDebugControllerArgs args() {
    BluePrintsDebugControllerArgs a;
    a.blueprintId = QStringLiteral("bp-1");
    a.blueprintName = QStringLiteral("Trend");
    a.symbol = kDebugSymbol;
    a.marketType = QStringLiteral("futures");
    a.interval = QStringLiteral("1m");
    return a;
  }

  // The replay's series of `bars` bars and a frame per bar, synced.
  void publishBars(qint64 bars) {
    BlueprintBacktestDebugFrames& list = host.frames[args().blueprintId];
    list.clear();
    for (qint64 i = 0; i < bars; ++i) list.push_back(debugFrame(i));
    host.publishState(args().blueprintId, debugSeriesState(bars, 0, bars - 1));
    controller.syncDebugFramesForTest(true);
  }

  ScopedLocale locale{kLocaleEnUs};
  ScopedManualTime time;
  FakeStrategyRunHost host;
  BluePrintsDebugController controller{args(), host};
  QWidget window;
};

}  // namespace kw::test
