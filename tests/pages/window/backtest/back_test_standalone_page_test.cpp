// The backtest window's root page: its arguments, the one controller the
// pages of a window share, and the automatic start.
#include "pages/window/backtest/back_test_standalone_page.h"

#include "pages/window/backtest/controller/back_test_controller.h"
#include "pages/window/backtest/strategy_run_standalone_fixture.h"

namespace kw {
namespace {

const QString kWindowId = QStringLiteral("backtest-7");

Value argumentsWith(std::initializer_list<std::pair<QString, Value>> entries) {
  return test::runWindowArgumentsWith(entries);
}

TEST(BackTestStandalonePageArgumentsTest, ReadsTheWindowArgumentsWithTheirDefaults) {
  const auto bare = BackTestStandalonePage::argumentsOf(Value::object({{QStringLiteral("symbol"), " ethusdt "}}));
  EXPECT_EQ(bare.launch.symbol, QStringLiteral("ETHUSDT"));
  EXPECT_EQ(bare.launch.marketType, QStringLiteral("futures"));
  EXPECT_EQ(bare.launch.interval, QStringLiteral("15m"));
  EXPECT_EQ(bare.launch.initialCapital, 1000);
  EXPECT_EQ(bare.launch.margin, 1000);
  EXPECT_EQ(bare.launch.leverage, 10);
  EXPECT_FALSE(bare.autoStart);
  EXPECT_FALSE(bare.valid()) << "no blueprint id";

  const auto full = BackTestStandalonePage::argumentsOf(argumentsWith({{QStringLiteral("interval"), ""},
                                                                       {QStringLiteral("initialCapital"), 2500},
                                                                       {QStringLiteral("startTimeMs"), 1234.9},
                                                                       {QStringLiteral("leverage"), "20"}}));
  EXPECT_EQ(full.launch.interval, QString()) << "the controller makes it 15m";
  EXPECT_EQ(full.launch.margin, 2500) << "the capital";
  EXPECT_EQ(full.launch.startTimeMs, 1234);
  EXPECT_EQ(full.launch.leverage, 10) << "a text is no number here";
  EXPECT_TRUE(full.valid());

  const struct {
    Value autoStart;
    bool want;
  } cases[] = {{Value(true), true}, {Value("true"), false}, {Value(1), false}, {Value(), false}};
  for (const auto& c : cases) {
    EXPECT_EQ(
        BackTestStandalonePage::argumentsOf(argumentsWith({{QStringLiteral("autoStart"), c.autoStart}})).autoStart,
        c.want);
  }
}

class BackTestStandalonePageTest : public test::StrategyRunStandaloneFixture<BackTestStandalonePage> {
 protected:
  BackTestStandalonePage* open(const Value& arguments) {
    return openIn(kWindowId, AppWindowSceneType::backtest, arguments, QStringLiteral("Backtest"));
  }
  static BackTestController* registered() {
    return ServiceRegistry::instance().tryFind<BackTestController>(BackTestController::tagFor(kWindowId));
  }
};

TEST_F(BackTestStandalonePageTest, ThePagesOfAWindowShareOneController) {
  registerEditor();
  BackTestStandalonePage* first = open(argumentsWith({}));
  BackTestStandalonePage* second = open(argumentsWith({}));
  ASSERT_NE(first->controller(), nullptr);
  EXPECT_EQ(first->controller(), second->controller());
  EXPECT_EQ(registered(), first->controller());
  EXPECT_NE(first->page(), nullptr);
  const QString tag = BackTestController::tagFor(kWindowId);
  EXPECT_EQ(BackTestStandalonePage::controllerRefCount(tag), 2);
  scopes.erase(scopes.begin());
  EXPECT_EQ(BackTestStandalonePage::controllerRefCount(tag), 1);
  EXPECT_NE(registered(), nullptr);
  scopes.clear();
  EXPECT_EQ(BackTestStandalonePage::controllerRefCount(tag), 0);
  EXPECT_EQ(registered(), nullptr);
}

TEST_F(BackTestStandalonePageTest, InvalidArgumentsOrNoEditorMakeNoController) {
  registerEditor();
  BackTestStandalonePage* invalid =
      open(Value::object({{QStringLiteral("blueprintId"), "bp"}, {QStringLiteral("autoStart"), true}}));
  EXPECT_EQ(invalid->controller(), nullptr);
  EXPECT_NE(invalid->titleBar(), nullptr);
  EXPECT_EQ(registered(), nullptr);
  scopes.clear();
  ServiceRegistry::instance().remove<BlueprintController>({}, true);
  editor = nullptr;

  BackTestStandalonePage* noEditor = open(argumentsWith({{QStringLiteral("autoStart"), true}}));
  EXPECT_EQ(noEditor->controller(), nullptr);
  EXPECT_EQ(registered(), nullptr);
}

TEST_F(BackTestStandalonePageTest, StartsByItselfOnlyForTheTruthValueTrue) {
  registerEditor();
  for (const Value& autoStart : {Value("true"), Value(true)}) {
    BackTestStandalonePage* page = open(argumentsWith({{QStringLiteral("autoStart"), autoStart}}));
    ASSERT_NE(page->controller(), nullptr);
    int launches = 0;
    Lifetime watching;
    page->controller()->isLaunchPending().changes([&launches](const bool& pending) { launches += pending ? 1 : 0; },
                                                  watching);
    time->runPending();
    EXPECT_EQ(launches, autoStart.isBool() ? 1 : 0);
    scopes.clear();
    time->advance(1000);
  }
}

}  // namespace
}  // namespace kw
