#include "pages/blueprint/index/controller/blueprint_controller_fixture.h"

#include "blueprint_core/services/templates/blueprint_template_library.h"
#include "common/i18n/translation.h"
#include "foundation/completion.h"
#include "foundation/errors.h"
#include "foundation/json_writer.h"
#include "support/event_turns.h"

namespace kw {
namespace {

using test::awaitSync;

class BlueprintStartupTest : public test::BlueprintControllerFixture {
 protected:
  // A workspace file holding a blank document with this id.
  void writeBlueprint(const QString& id, const QString& name) {
    BlueprintDocumentPtr blank = BlueprintTemplateLibrary::buildBlank();
    blank = blank->copyWith({.id = id, .name = name});
    writeFile(workspaceDir() + QStringLiteral("/") + id + QStringLiteral(".blueprint"),
              json::write(blank->toJson()));
  }
};

TEST_F(BlueprintStartupTest, TheLogKeepsTheNewest500LinesNewestFirst) {
  BlueprintController& editor = make();
  for (int i = 0; i < 501; ++i) editor.appendLog(QStringLiteral("INFO"), QString::number(i));
  ASSERT_EQ(editor.logRecords().size(), 500u);
  EXPECT_EQ(editor.logRecords().at(0).message, QStringLiteral("500"));
  EXPECT_EQ(editor.logRecords().at(0).timeMs, time->nowMs());
  EXPECT_EQ(editor.logRecords().at(499).message, QStringLiteral("1"));
}

TEST_F(BlueprintStartupTest, CallersDuringALoadShareItAndALoadedWorkspaceAnswersAtOnce) {
  int starts = 0;
  Completion held;
  BlueprintControllerOptions o = options();
  const auto sync = o.syncBundledTemplates;
  o.syncBundledTemplates = [&starts, held, sync](QString folder) -> QCoro::Task<void> {
    ++starts;
    co_await held.wait();
    co_await sync(std::move(folder));
  };
  BlueprintController& editor = make(std::move(o));
  auto first = editor.ensureBlueprintWorkspaceLoaded();
  auto second = editor.ensureBlueprintWorkspaceLoaded();
  held.complete();
  awaitSync(std::move(first));
  awaitSync(std::move(second));
  EXPECT_EQ(starts, 1);
  EXPECT_TRUE(editor.isWorkspaceLoaded());
  awaitSync(editor.ensureBlueprintWorkspaceLoaded());
  EXPECT_EQ(starts, 1);
  awaitSync(editor.ensureBlueprintWorkspaceLoaded(true));
  EXPECT_EQ(starts, 2) << "a forced reload loads again";
}

TEST_F(BlueprintStartupTest, AFailingLoadRetriesThreeTimesThenWaitsForACaller) {
  int starts = 0;
  bool failing = true;
  BlueprintControllerOptions o = options();
  const auto sync = o.syncBundledTemplates;
  o.syncBundledTemplates = [&starts, &failing, sync](QString folder) -> QCoro::Task<void> {
    ++starts;
    if (failing) throw Error(QStringLiteral("disk gone"));
    co_await sync(std::move(folder));
  };
  BlueprintController& editor = make(std::move(o));
  QSet<QString> rebuilt;
  Lifetime watching;
  editor.updates().subscribe([&](const QSet<QString>& ids) { rebuilt += ids; }, watching);

  awaitSync(editor.ensureBlueprintWorkspaceLoaded());
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(lastLogLevel(), QStringLiteral("WARN"));
  EXPECT_EQ(lastLog(), tr(QStringLiteral("blueprint_workspace_init_failed_log"),
                          {{QStringLiteral("error"), QStringLiteral("disk gone")}}));
  EXPECT_EQ(rebuilt, (QSet<QString>{QStringLiteral("canvas"), QStringLiteral("my_blueprint"), QStringLiteral("property")}));

  for (const qint64 delayMs : {300, 1000, 3000}) {
    const int before = starts;
    time->advance(delayMs - 1);
    EXPECT_EQ(starts, before) << delayMs;
    time->advance(1);
    testing::pumpEvents();
    EXPECT_EQ(starts, before + 1) << delayMs;
  }
  time->advance(60'000);
  testing::pumpEvents();
  EXPECT_EQ(starts, 4) << "no fourth retry";

  awaitSync(editor.ensureBlueprintWorkspaceLoaded());
  EXPECT_EQ(starts, 5) << "a caller starts a new attempt";
  time->advance(60'000);
  testing::pumpEvents();
  EXPECT_EQ(starts, 5) << "and its failure schedules none until a success";

  failing = false;
  awaitSync(editor.ensureBlueprintWorkspaceLoaded());
  EXPECT_TRUE(editor.isWorkspaceLoaded());
  failing = true;
  awaitSync(editor.ensureBlueprintWorkspaceLoaded(true));
  EXPECT_EQ(starts, 7);
  time->advance(300);
  testing::pumpEvents();
  EXPECT_EQ(starts, 7) << "a loaded workspace is not retried";
}

TEST_F(BlueprintStartupTest, TabsOfVanishedBlueprintsCloseAndTheLastRemainingTabBecomesActive) {
  writeBlueprint(QStringLiteral("bp_a"), QStringLiteral("A"));
  writeBlueprint(QStringLiteral("bp_b"), QStringLiteral("B"));
  writeBlueprint(QStringLiteral("bp_c"), QStringLiteral("C"));
  BlueprintController& editor = make();
  load();
  ASSERT_EQ(editor.blueprints().size(), 3u);
  for (const char* id : {"bp_a", "bp_b", "bp_c"}) editor.openBlueprintTab(QString::fromLatin1(id));
  editor.openBlueprintTab(QStringLiteral("bp_b"));
  editor.setCanvasOffset({40, 50});
  ASSERT_EQ(editor.state().activeBlueprintId.current(), QStringLiteral("bp_b"));

  QFile::remove(workspaceDir() + QStringLiteral("/bp_b.blueprint"));
  awaitSync(editor.ensureBlueprintWorkspaceLoaded(true));
  EXPECT_EQ(editor.state().openedBlueprintIds.current(), (QStringList{"bp_a", "bp_c"}));
  EXPECT_EQ(editor.state().activeBlueprintId.current(), QStringLiteral("bp_c"));
  EXPECT_EQ(editor.runtimeStateByBlueprintId().count(QStringLiteral("bp_b")), 0u);

  QFile::remove(workspaceDir() + QStringLiteral("/bp_a.blueprint"));
  QFile::remove(workspaceDir() + QStringLiteral("/bp_c.blueprint"));
  editor.setCanvasOffset({40, 50});
  awaitSync(editor.ensureBlueprintWorkspaceLoaded(true));
  EXPECT_TRUE(editor.state().openedBlueprintIds.current().isEmpty());
  EXPECT_EQ(editor.state().activeBlueprintId.current(), std::nullopt);
  EXPECT_EQ(editor.state().canvasOffset.current(), QPointF(0, 0));
}

TEST_F(BlueprintStartupTest, LookUpsAndDisplayNames) {
  writeBlueprint(QStringLiteral("bp_a"), QStringLiteral("A"));
  BlueprintController& editor = make();
  load();
  EXPECT_EQ(editor.blueprintById(QStringLiteral("nope")), nullptr);
  EXPECT_EQ(editor.activeBlueprintSource(), nullptr);
  ASSERT_NE(editor.blueprintById(QStringLiteral("bp_a")), nullptr);
  EXPECT_EQ(editor.blueprintDisplayName(*editor.blueprintById(QStringLiteral("bp_a"))), QStringLiteral("A"));
  const BlueprintDocumentPtr blank = BlueprintDocument::create(
      {.id = QStringLiteral("x"), .name = QStringLiteral("  "),
       .metadata = Value::object({{QStringLiteral("displayName"), Value(QStringLiteral(" "))}})});
  EXPECT_EQ(editor.blueprintDisplayName(*blank), tr(QStringLiteral("untitled_blueprint_name")));
}

TEST_F(BlueprintStartupTest, LoadingRestartsStoredRunningMountsAndFlagsTheOnesWithoutTheirBlueprint) {
  writeBlueprint(QStringLiteral("bp_a"), QStringLiteral("A"));
  for (const char* id : {"m1", "m2"}) {
    BlueprintTradeMount mount;
    mount.id = QString::fromLatin1(id);
    mount.blueprintId = mount.id == u"m1" ? QStringLiteral("bp_a") : QStringLiteral("bp_gone");
    mount.symbol = QStringLiteral("BTCUSDT");
    mount.status = BlueprintTradeMountStatus::running;
    awaitSync(store->upsert(mount));
  }
  BlueprintController& editor = make();
  load();
  EXPECT_TRUE(manager->isRunning(QStringLiteral("m1")));
  EXPECT_FALSE(manager->isRunning(QStringLiteral("m2")));
  const auto orphan = awaitSync(store->findById(QStringLiteral("m2")));
  ASSERT_TRUE(orphan);
  EXPECT_EQ(orphan->status, BlueprintTradeMountStatus::error);
  EXPECT_TRUE(editor.state().openedBlueprintIds.current().isEmpty()) << "no tab opened";
}

}  // namespace
}  // namespace kw
