// The debug window as a trader sees it: the grid template's traced replay
// paused, the cursor moved to a step that ordered, on the node flow with a
// node selected and on the order tab with its hint, at full HD in both
// languages. The replay runs in the real editor and worker; the paused
// window then reads what it recorded from a stand-in editor that still
// reports the replay as running, so the picture does not depend on where
// the worker happened to be when the pause came.
#include "common/i18n/translation.h"
#include "pages/window/backtest/back_test_replay_fixture.h"
#include "pages/window/backtest/chart_visual_scene_builder/chart_visual_scene_builder.h"
#include "pages/window/backtest/fake_strategy_run_host.h"
#include "pages/window/debug/blue_prints_debug_page.h"
#include "pages/window/debug/controller/blue_prints_debug_controller.h"
#include "support/golden_image.h"

#include <QApplication>

#include <algorithm>

namespace kw {
namespace {

class BluePrintsDebugWindowGoldenTest : public test::BackTestReplayFixture {
 protected:
  static constexpr qint64 kNodeElapsedUs = 50;

  void SetUp() override {
    BackTestReplayFixture::SetUp();
    BlueprintControllerOptions o = options();
    o.fileOffload = heldOffload();
    make(std::move(o));
    Translation::ensureRegistered();
    ChartVisualSceneBuilder::install();
  }
  void TearDown() override {
    page.reset();
    if (paused) paused->onClose();
    if (recorder) recorder->onClose();
    market.time->advance(1000);
    paused.reset();
    recorder.reset();
    Translations::instance().setLocale(kLocaleEnUs);
    BackTestReplayFixture::TearDown();
  }

  QImage shoot() {
    page->resize(1920, 1080);
    page->show();
    for (int i = 0; i < 4; ++i) {
      QApplication::processEvents();
      market.time->advance(BluePrintsDebugController::kPollMs);
    }
    QImage image(page->size(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(1);
    image.fill(QColor::fromRgba(0xFF262626));
    page->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image.convertToFormat(QImage::Format_ARGB32);
  }

  test::FakeStrategyRunHost host;
  std::unique_ptr<BluePrintsDebugController> recorder;
  std::unique_ptr<BluePrintsDebugController> paused;
  std::unique_ptr<BluePrintsDebugPage> page;
};

TEST_F(BluePrintsDebugWindowGoldenTest, APausedTemplateReplayOnTheNodeFlowAndOrderTabs) {
  const BlueprintDocumentPtr document = openGrid();
  const BluePrintsDebugControllerArgs args = windowArgs(document, 120);
  recorder = std::make_unique<BluePrintsDebugController>(args, *controller);
  recorder->onInit();
  test::awaitSync(recorder->startDebugReplay());
  const BlueprintBacktestDebugFrames& recorded = controller->backtestDebugFramesViewFor(document->id());
  ASSERT_FALSE(recorded.empty());

  host.documents[document->id()] = document;
  host.states[document->id()] = controller->runtimeStateViewForBlueprint(document->id());
  // Each node's time is the worker's real time, which a slower build or a
  // loaded machine stretches (and with it the row's tags): a fixed one keeps
  // the picture the same everywhere.
  BlueprintBacktestDebugFrames timed = recorded;
  for (size_t i = 0; i < timed.size(); ++i) {
    for (runtime::BlueprintRuntimeNodeTrace& trace : timed[i].nodeTraces) trace.elapsedUs = kNodeElapsedUs;
  }
  host.frames[document->id()] = std::move(timed);
  host.setDebugRunning(true);
  paused = std::make_unique<BluePrintsDebugController>(args, host);
  paused->onInit();
  market.time->advance(BluePrintsDebugController::kPollMs);
  paused->pauseDebugReplay();
  ASSERT_TRUE(paused->isPaused().current());

  // The ordering step nearest the middle of the run, else the middle one.
  const auto middle = recorded.begin() + qsizetype(recorded.size() / 2);
  const auto ordered = std::find_if(middle, recorded.end(),
                                    [](const BlueprintBacktestDebugFrame& f) { return !f.orderIntents.empty(); });
  const BlueprintBacktestDebugFrame& shown = ordered != recorded.end() ? *ordered : *middle;
  paused->seekToPlaybackOffset(shown.barIndex - paused->playbackDisplayBounds().first);
  ASSERT_NE(paused->currentPlaybackFrame(), nullptr);
  const std::vector<BluePrintsDebugController::Trace>& listed = paused->filteredNodeTraces();
  ASSERT_FALSE(listed.empty());
  paused->selectNode(listed[std::min<size_t>(2, listed.size() - 1)].nodeId);

  for (const Locale& locale : {kLocaleEnUs, kLocaleZhCn}) {
    Translations::instance().setLocale(locale);
    const QString language = locale == kLocaleEnUs ? QStringLiteral("en") : QStringLiteral("zh");
    page = std::make_unique<BluePrintsDebugPage>(*paused, [] {});
    paused->setActiveTab(BluePrintsDebugPanelTab::nodeFlow);
    EXPECT_TRUE(testing::matchesGoldenIn(shoot(), QStringLiteral("pages/window/debug/golden"),
                                         QStringLiteral("debug_node_flow_tab_%1").arg(language)));
    paused->setActiveTab(BluePrintsDebugPanelTab::order);
    EXPECT_TRUE(testing::matchesGoldenIn(shoot(), QStringLiteral("pages/window/debug/golden"),
                                         QStringLiteral("debug_order_tab_%1").arg(language)));
    page.reset();
  }
}

}  // namespace
}  // namespace kw
