// The debug window's root page: its arguments, the one controller the
// pages of a window share, the invalid-arguments page and the automatic
// start.
#include "pages/window/debug/blue_prints_debug_standalone_page.h"

#include "kit/components/window_bar.h"
#include "kit/widgets/text_widget.h"
#include "pages/window/backtest/strategy_run_standalone_fixture.h"
#include "pages/window/debug/blue_prints_debug_page.h"
#include "pages/window/debug/controller/blue_prints_debug_controller.h"
#include "support/scoped_locale.h"

namespace kw {
namespace {

const QString kWindowId = QStringLiteral("debug-3");

Value argumentsWith(std::initializer_list<std::pair<QString, Value>> entries) {
  return test::runWindowArgumentsWith(entries);
}

TEST(BluePrintsDebugStandalonePageArgumentsTest, ReadsTheWindowArgumentsWithTheirDefaults) {
  const auto bare =
      BluePrintsDebugStandalonePage::argumentsOf(argumentsWith({{QStringLiteral("initialCapital"), 250}}));
  EXPECT_EQ(bare.launch.initialCapital, 250);
  EXPECT_EQ(bare.launch.margin, 1000) << "not the capital, as the backtest window reads it";
  EXPECT_EQ(bare.launch.leverage, 10);
  EXPECT_EQ(bare.launch.marketType, QStringLiteral("futures"));
  EXPECT_EQ(bare.launch.interval, QStringLiteral("15m"));

  const auto none = BluePrintsDebugStandalonePage::argumentsOf(argumentsWith({}));
  EXPECT_EQ(none.launch.initialCapital, 1000);
  EXPECT_EQ(none.launch.margin, 1000);

  const auto typed =
      BluePrintsDebugStandalonePage::argumentsOf(argumentsWith({{QStringLiteral("startTimeMs"), 1.5e12},
                                                                {QStringLiteral("margin"), "20"},
                                                                {QStringLiteral("symbol"), " ethusdt "}}));
  EXPECT_EQ(typed.launch.startTimeMs, 1500000000000);
  EXPECT_EQ(typed.launch.margin, 1000) << "a text under a number key counts as missing";
  EXPECT_EQ(typed.launch.symbol, QStringLiteral("ETHUSDT"));

  const struct {
    Value autoStart;
    bool want;
  } cases[] = {{Value(true), true}, {Value("true"), false}, {Value(1), false}, {Value(), false}};
  for (const auto& c : cases) {
    EXPECT_EQ(BluePrintsDebugStandalonePage::argumentsOf(argumentsWith({{QStringLiteral("autoStart"), c.autoStart}}))
                  .autoStart,
              c.want);
  }
}

class BluePrintsDebugStandalonePageTest : public test::StrategyRunStandaloneFixture<BluePrintsDebugStandalonePage> {
 protected:
  BluePrintsDebugStandalonePage* open(const Value& arguments, const QString& title = QStringLiteral("Debug")) {
    return openIn(kWindowId, AppWindowSceneType::debug, arguments, title);
  }
  static BluePrintsDebugController* registered() {
    return ServiceRegistry::instance().tryFind<BluePrintsDebugController>(BluePrintsDebugController::tagFor(kWindowId));
  }

  const test::ScopedLocale english{kLocaleEnUs};
};

TEST_F(BluePrintsDebugStandalonePageTest, ThePagesOfAWindowShareOneController) {
  registerEditor();
  BluePrintsDebugStandalonePage* first = open(argumentsWith({}));
  BluePrintsDebugStandalonePage* second = open(argumentsWith({}));
  ASSERT_NE(first->controller(), nullptr);
  EXPECT_EQ(first->controller(), second->controller());
  EXPECT_EQ(registered(), first->controller());
  ASSERT_NE(first->page(), nullptr);
  EXPECT_EQ(&first->page()->controller(), first->controller());
  const QString tag = BluePrintsDebugController::tagFor(kWindowId);
  EXPECT_EQ(BluePrintsDebugStandalonePage::controllerRefCount(tag), 2);
  scopes.erase(scopes.begin());
  EXPECT_EQ(BluePrintsDebugStandalonePage::controllerRefCount(tag), 1);
  EXPECT_NE(registered(), nullptr);
  BluePrintsDebugController* last = registered();
  bool closed = false;
  Lifetime watching;
  last->aboutToClose().subscribe([&closed] { closed = true; }, watching);
  scopes.clear();
  EXPECT_TRUE(closed) << "the last page's going closes the controller";
  EXPECT_EQ(BluePrintsDebugStandalonePage::controllerRefCount(tag), 0);
  EXPECT_EQ(registered(), nullptr);
}

TEST_F(BluePrintsDebugStandalonePageTest, InvalidArgumentsShowTheirPageAndMakeNoController) {
  registerEditor();
  const struct {
    Value arguments;
    QString title;
    QString shownTitle;
  } cases[] = {
      {Value::object({{QStringLiteral("blueprintId"), "bp"}, {QStringLiteral("autoStart"), true}}), QString(),
       QStringLiteral("Blueprint debug")},
      {Value::object({{QStringLiteral("symbol"), "BTCUSDT"}, {QStringLiteral("autoStart"), true}}),
       QStringLiteral("Mine"), QStringLiteral("Mine")},
      {argumentsWith({{QStringLiteral("symbol"), 5}}), QStringLiteral("Mine"), QStringLiteral("Mine")},
  };
  for (const auto& c : cases) {
    BluePrintsDebugStandalonePage* page = open(c.arguments, c.title);
    EXPECT_EQ(page->controller(), nullptr);
    ASSERT_NE(page->titleBar(), nullptr);
    const auto* text = page->findChild<TextWidget*>(QStringLiteral("bluePrintsDebugInvalidText"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->sourceText(), QStringLiteral("blueprint_debug_window_invalid_params"));
    QStringList shown;
    for (const TextWidget* t : page->titleBar()->findChildren<TextWidget*>()) shown << t->text();
    EXPECT_TRUE(shown.contains(c.shownTitle)) << shown.join(", ").toStdString();
    EXPECT_EQ(registered(), nullptr);
    scopes.clear();
  }
  time->advance(1000);
  EXPECT_FALSE(editor->isDebugReplayRunning().current());
}

TEST_F(BluePrintsDebugStandalonePageTest, StartsByItselfOnlyForTheTruthValueTrue) {
  registerEditor();
  const struct {
    Value autoStart;
    int launches;
  } cases[] = {{Value("true"), 0}, {Value(true), 1}, {Value(), 0}};
  // A blueprint of the workspace: the window refuses to replay another.
  test::awaitSync(editor->createBlueprint(QStringLiteral("Plan")));
  ASSERT_FALSE(editor->blueprints().empty());
  const QString blueprintId = editor->blueprints().front()->id();
  for (const auto& c : cases) {
    BluePrintsDebugController* opened =
        open(argumentsWith({{QStringLiteral("blueprintId"), blueprintId}, {QStringLiteral("autoStart"), c.autoStart}}))
            ->controller();
    ASSERT_NE(opened, nullptr);
    std::vector<bool> starts;
    Lifetime watching;
    opened->isStartingReplay().changes(
        [&starts](const bool& starting) {
          if (starting) starts.push_back(starting);
        },
        watching);
    time->runPending();
    EXPECT_EQ(int(starts.size()), c.launches);
    scopes.clear();
    time->advance(1000);
  }
}

}  // namespace
}  // namespace kw
