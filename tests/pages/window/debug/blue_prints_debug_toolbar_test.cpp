// The debug toolbar: its buttons follow the replay flags, a tap reaches
// the replay, and its figures follow the cursor.
#include "pages/window/debug/view/blue_prints_debug_toolbar.h"

#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/icons/icon_widget.h"
#include "kit/widgets/text_widget.h"
#include "pages/window/backtest/view/back_test_cards.h"
#include "pages/window/debug/debug_page_view_fixture.h"

#include <QTest>

namespace kw {
namespace {

class BluePrintsDebugToolbarTest : public test::DebugPageViewTest {
 protected:
  BluePrintsDebugToolbar* toolbar() {
    return shown(new BluePrintsDebugToolbar(controller), {1400, BluePrintsDebugToolbar::kHeight});
  }
  // The icon file and the label key an action button shows.
  static std::pair<QString, QString> lookOf(const ButtonWidget* button) {
    const QWidget* content = button->options().child;
    const auto* icon = content ? content->findChild<IconWidget*>() : nullptr;
    const auto* label = content ? content->findChild<TextWidget*>() : nullptr;
    return {icon ? icon->assetPath() : QString(), label ? label->sourceText() : QString()};
  }
  static QStringList values(const BluePrintsDebugToolbar& bar) {
    QStringList out;
    for (const detail::MetricCard* card : bar.metrics()) out << card->options().value;
    return out;
  }
};

TEST_F(BluePrintsDebugToolbarTest, ButtonsFollowTheReplayFlags) {
  const struct {
    const char* name;
    bool debugRunning, paused, backtestRunning;
    const char* icon;
    const char* label;
    bool start, stop, replay;
  } cases[] = {
      {"idle", false, false, false, "assets/svg/play.svg", "start_label", true, false, true},
      {"running", true, false, false, "assets/svg/pause.svg", "pause_label", true, true, false},
      {"paused", true, true, false, "assets/svg/play.svg", "start_label", true, true, false},
      {"a backtest runs", false, false, true, "assets/svg/play.svg", "start_label", false, false, false},
  };
  BluePrintsDebugToolbar* bar = toolbar();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host.setBacktestRunning(c.backtestRunning);
    host.setDebugRunning(c.debugRunning);
    controller.isPaused().set(c.paused);
    EXPECT_EQ(lookOf(bar->startButton()), std::make_pair(QString::fromLatin1(c.icon), QString::fromLatin1(c.label)));
    EXPECT_EQ(bar->startButton()->options().isEnabled, c.start);
    EXPECT_EQ(bar->stopButton()->options().isEnabled, c.stop);
    EXPECT_EQ(bar->replayButton()->options().isEnabled, c.replay);
    EXPECT_EQ(bar->replayButton()->options().tooltip, QStringLiteral("replay_or_reload"));
    EXPECT_EQ(values(*bar).front(), QString::fromLatin1(c.debugRunning ? "Replaying" : "Idle"));
  }
}

TEST_F(BluePrintsDebugToolbarTest, TheStartButtonResumesAPausedReplay) {
  BluePrintsDebugToolbar* bar = toolbar();
  host.setDebugRunning(true);
  controller.isPaused().set(true);
  QTest::mouseClick(bar->startButton(), Qt::LeftButton);
  EXPECT_TRUE(host.calls.contains(QStringLiteral("resumeDebugReplayRuntime"))) << host.calls.join(", ").toStdString();
  EXPECT_FALSE(controller.isPaused().current());
  EXPECT_EQ(lookOf(bar->startButton()).second, QStringLiteral("pause_label"));
}

TEST_F(BluePrintsDebugToolbarTest, FiguresShowTheCursorsBarAndTime) {
  BluePrintsDebugToolbar* bar = toolbar();
  EXPECT_EQ(values(*bar).mid(2), QStringList{QStringLiteral("--")}) << "no time without a timeline";
  publishBars(11);
  controller.seekToPlaybackOffset(4);
  const qint64 ms = test::kDebugT0 + 4 * test::kDebugBarMs;
  EXPECT_EQ(values(*bar).mid(1), (QStringList{QStringLiteral("4"), BluePrintsDebugToolbar::formatDateTime(ms)}));
  for (const qint64 none : {0, -5}) EXPECT_EQ(BluePrintsDebugToolbar::formatDateTime(none), QStringLiteral("--"));
  const std::vector<double> widths{80, 80, 150};
  for (size_t i = 0; i < widths.size(); ++i) EXPECT_EQ(bar->metrics()[i]->options().width, widths[i]);
}

}  // namespace
}  // namespace kw
