#include "blueprint_app/services/live_manager/live_runtime_manager_fixture.h"
#include "blueprint_app/services/mounts/blueprint_mount_binding.h"
#include "common/i18n/translation.h"
#include "pages/blueprint/index/controller/blueprint_controller_fixture.h"
#include "pages/blueprint/index/workspace/blueprint_workspace_files.h"

namespace kw {
namespace {

using test::awaitSync;
using Status = BlueprintTradeMountStatus;

const QString kFastPeriod = QStringLiteral("n_trend_ema_fast::period");
const QString kSlowPeriod = QStringLiteral("n_trend_ema_slow::period");

// The trend template in the storage folder, mounted through the real store
// and a manager whose steps see no market data.
class BlueprintTradeMountsTest : public test::BlueprintControllerFixture {
 protected:
  void SetUp() override {
    BlueprintControllerFixture::SetUp();
    BlueprintLiveRuntimeManager::Options o;
    o.gateway = &candles;
    o.services = std::make_shared<test::NoOrderServices>();
    o.bindingServices = bindingServices;
    o.notificationServices = std::make_shared<test::RecordingNotifications>();
    const QString folder = workspaceDir();
    o.logFolder = [folder]() -> QCoro::Task<QString> { co_return QString(folder); };
    manager = std::make_unique<BlueprintLiveRuntimeManager>(*store, o);
    candles.blank = true;
    trend = test::trendTemplate();
    ASSERT_TRUE(trend);
  }

  // The editor over the folder's files, their work done inline.
  BlueprintController& loaded() {
    BlueprintControllerOptions o = options();
    o.fileOffload = [](std::function<void()> work) -> QCoro::Task<void> {
      work();
      co_return;
    };
    BlueprintController& editor = make(std::move(o));
    load();
    return editor;
  }
  void writeBlueprint(const BlueprintDocument& document, const QString& name, qint64 ageMs,
                      const QString& folder = {}) {
    writeFile(QDir(folder.isEmpty() ? workspaceDir() : folder).filePath(name),
              blueprint_workspace_files::encodeWorkspaceDocument(document),
              QDateTime::currentMSecsSinceEpoch() - ageMs);
  }
  // The trend template as a later save leaves it: a new version, and the
  // slow period no longer exposed.
  BlueprintDocumentPtr revised(const QString& version = QStringLiteral("2.0.0")) const {
    Value metadata = trend->metadata().deepCopy();
    ValueList kept;
    for (const Value& entry : metadata.value(QStringLiteral("customParameters")).asList()) {
      if (entry.value(QStringLiteral("nodeId")).toString() != QLatin1String("n_trend_ema_slow")) kept.push_back(entry);
    }
    metadata.insert(QStringLiteral("customParameters"), Value(kept));
    return trend->copyWith({.version = version, .metadata = metadata});
  }
  BlueprintTradeMount paperMount(const QString& id = QStringLiteral("m1")) const {
    BlueprintTradeMount mount;
    mount.id = id;
    mount.blueprintId = trend->id();
    mount.blueprintName = QStringLiteral("old name");
    mount.symbol = QStringLiteral("BTCUSDT");
    mount.marketType = BlueprintTradeMountMarketType::futures;
    return mount;
  }
  BlueprintTradeMount liveMount() {
    bindingServices->current = Value::object({{QStringLiteral("id"), QStringLiteral("7")},
                                              {QStringLiteral("platform"), QStringLiteral("Binance")},
                                              {QStringLiteral("name"), QStringLiteral("main")}});
    BlueprintTradeMount mount = paperMount();
    mount.runtimeMode = BlueprintTradeMountRuntimeMode::live;
    mount.accountKey = QStringLiteral("Binance:id:7");
    mount.accountPlatform = QStringLiteral("Binance");
    mount.riskConfig.insert(QStringLiteral("liveConfirmed"), true);
    return mount;
  }
  std::optional<BlueprintTradeMount> stored(const QString& id = QStringLiteral("m1")) {
    return awaitSync(store->findById(id));
  }
  QString hashOf(const QString& blueprintId) const {
    return BlueprintMountBinding::blueprintDocumentHash(*controller->blueprintById(blueprintId));
  }
  QStringList linesAt(const QString& level) const {
    QStringList out;
    for (const BlueprintLogRecord& record : controller->logRecords().items()) {
      if (record.level == level) out.prepend(record.message);
    }
    return out;
  }
  // The stored mount took the revised blueprint and was not started.
  void expectStoppedOnTheRevision() {
    const BlueprintTradeMount mount = *stored();
    EXPECT_EQ(mount.blueprintVersion, QStringLiteral("2.0.0"));
    EXPECT_EQ(mount.blueprintHash, hashOf(trend->id()));
    EXPECT_FALSE(mount.parameterValues.contains(kSlowPeriod));
    EXPECT_EQ(mount.status, Status::stopped);
    EXPECT_FALSE(controller->isTradeMountRunning(QStringLiteral("m1")));
  }
  QString startedLine(const BlueprintTradeMount& mount) const {
    return tr(QStringLiteral("blueprint_trade_mount_started_log"),
              {{QStringLiteral("blueprint"), mount.blueprintName}, {QStringLiteral("symbol"), mount.symbol}});
  }

  test::FakeRuntimeGateway gateway;
  test::CandleGateway candles{gateway, *time};
  BlueprintDocumentPtr trend;
};

TEST_F(BlueprintTradeMountsTest, TheCompileCheckPassesAndAnOvertakenOneAnswersFalseWithALine) {
  writeBlueprint(*trend, QStringLiteral("trend.blueprint"), 0);
  BlueprintController& editor = loaded();
  auto first = editor.validateBlueprintTradeMountCompile(trend->id());
  time->advance(1);
  EXPECT_TRUE(awaitSync(std::move(first)));

  auto check = editor.validateBlueprintTradeMountCompile(trend->id());
  editor.replaceDocument(editor.blueprintById(trend->id())->copyWith({.name = QStringLiteral("Edited")}), false);
  time->advance(1);
  EXPECT_FALSE(awaitSync(std::move(check)));
  EXPECT_FALSE(editor.isCompileChecking().current());
  EXPECT_EQ(lastLogLevel(), QStringLiteral("INFO"));
  EXPECT_EQ(lastLog(), tr(QStringLiteral("blueprint_compile_check_superseded_log"),
                          {{QStringLiteral("stage"), tr(QStringLiteral("mount_blueprint"))},
                           {QStringLiteral("name"), trend->name()}}));
  EXPECT_TRUE(alerts->shown.empty());
}

TEST_F(BlueprintTradeMountsTest, APaperMountStartsStopsAndIsDeleted) {
  writeBlueprint(*trend, QStringLiteral("trend.blueprint"), 0);
  BlueprintController& editor = loaded();
  EXPECT_FALSE(awaitSync(editor.startTradeMount(QStringLiteral("m1")))) << "no such mount";
  awaitSync(store->upsert(paperMount()));

  ASSERT_TRUE(awaitSync(editor.startTradeMount(QStringLiteral("m1"))));
  EXPECT_TRUE(editor.isTradeMountRunning(QStringLiteral("m1")));
  EXPECT_EQ(stored()->status, Status::running);
  EXPECT_EQ(stored()->blueprintHash, hashOf(trend->id()));
  EXPECT_EQ(lastLog(), startedLine(paperMount())) << "named as the mount was stored";

  awaitSync(editor.stopTradeMount(QStringLiteral("m1")));
  EXPECT_FALSE(editor.isTradeMountRunning(QStringLiteral("m1")));
  EXPECT_EQ(stored()->status, Status::stopped);

  ASSERT_TRUE(awaitSync(editor.startTradeMount(QStringLiteral("m1"))));
  awaitSync(editor.deleteTradeMount(QStringLiteral("m1")));
  EXPECT_FALSE(editor.isTradeMountRunning(QStringLiteral("m1")));
  EXPECT_TRUE(store->mounts().items().empty());
  time->advance(600'000);
  EXPECT_TRUE(store->mounts().items().empty()) << "no step brings it back";
}

TEST_F(BlueprintTradeMountsTest, AMountWhoseBlueprintIsGoneFailsWithTheReason) {
  BlueprintController& editor = loaded();
  const struct {
    const char* name;
    std::function<void()> run;
  } cases[] = {
      {"start", [&] { EXPECT_FALSE(awaitSync(editor.startTradeMount(QStringLiteral("m1")))); }},
      {"reload", [&] { awaitSync(editor.reloadTradeMountBlueprint(QStringLiteral("m1"))); }},
      {"upgrade", [&] { awaitSync(editor.upgradeTradeMountBlueprintVersion(QStringLiteral("m1"))); }},
      {"update in place", [&] { EXPECT_FALSE(awaitSync(editor.updateRunningTradeMount(paperMount()))); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    awaitSync(store->upsert(paperMount()));
    c.run();
    EXPECT_EQ(stored()->status, Status::error);
    EXPECT_EQ(stored()->lastError, tr(QStringLiteral("blueprint_trade_mount_blueprint_missing")));
  }
}

TEST_F(BlueprintTradeMountsTest, ASaveKeepsTheMountsValuesOfExposedParametersOnly) {
  writeBlueprint(*trend, QStringLiteral("trend.blueprint"), 0);
  BlueprintController& editor = loaded();
  std::vector<BlueprintProjectParameterOption> exposed = editor.projectParametersForBlueprint(trend->id());
  ASSERT_GE(exposed.size(), 3u);
  const auto blueprintValue = [&](const QString& key) {
    for (const BlueprintProjectParameterOption& option : exposed) {
      if (option.id() == key) return option.value;
    }
    return Value(QStringLiteral("not exposed"));
  };
  const struct {
    const char* name;
    QString key;
    std::optional<Value> own;  // none: the mount holds no value
    std::optional<Value> expected;  // none: dropped
  } cases[] = {
      {"own value kept", kFastPeriod, Value(9), Value(9)},
      {"own null kept", kSlowPeriod, Value(), Value()},
      {"newly exposed takes the blueprint's", exposed.back().id(), std::nullopt, blueprintValue(exposed.back().id())},
      {"no longer exposed dropped", QStringLiteral("gone::period"), Value(3), std::nullopt},
  };
  BlueprintTradeMount mount = paperMount();
  mount.status = Status::running;  // as stored: a save neither stops nor starts
  for (const auto& c : cases) {
    if (c.own) mount.parameterValues.insert(c.key, *c.own);
  }
  time->advance(5'000);
  ASSERT_TRUE(awaitSync(editor.saveTradeMount(mount)));

  const BlueprintTradeMount saved = *stored();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(saved.parameterValues.contains(c.key), c.expected.has_value());
    if (c.expected) {
      EXPECT_EQ(saved.parameterValues.value(c.key), *c.expected);
    }
  }
  EXPECT_EQ(saved.parameterValues.size(), static_cast<qsizetype>(exposed.size()));
  EXPECT_EQ(saved.blueprintName, editor.blueprintDisplayName(*trend));
  EXPECT_EQ(saved.blueprintVersion, trend->version());
  EXPECT_EQ(saved.blueprintHash, hashOf(trend->id()));
  EXPECT_EQ(saved.updatedAtMs, time->nowMs());
  EXPECT_EQ(saved.status, Status::running);
  EXPECT_FALSE(editor.isTradeMountRunning(QStringLiteral("m1")));
}

TEST_F(BlueprintTradeMountsTest, AReloadTakesTheNewestFileOfTheRecordedFolderAndLeavesAStoppedMountStopped) {
  writeBlueprint(*trend, QStringLiteral("trend.blueprint"), 60'000);
  BlueprintController& editor = loaded();
  awaitSync(store->upsert(paperMount()));
  // A newer copy beside the recorded file, and a newest one in another
  // folder, which the reload must not take.
  writeBlueprint(*revised(), QStringLiteral("trend_2.blueprint"), 30'000);
  writeBlueprint(*revised(QStringLiteral("9.9.9")), QStringLiteral("elsewhere.blueprint"), 0, marketDir());

  awaitSync(editor.reloadTradeMountBlueprint(QStringLiteral("m1")));
  EXPECT_EQ(editor.blueprintById(trend->id())->version(), QStringLiteral("2.0.0"));
  EXPECT_EQ(editor.workspaceService().filePathFor(trend->id()),
            QDir(workspaceDir()).filePath(QStringLiteral("trend_2.blueprint")));
  expectStoppedOnTheRevision();
}

TEST_F(BlueprintTradeMountsTest, ARunningPaperMountRestartsOnTheChangedFileWithItsOwnValues) {
  writeBlueprint(*trend, QStringLiteral("trend.blueprint"), 60'000);
  BlueprintController& editor = loaded();
  BlueprintTradeMount mount = paperMount();
  mount.parameterValues.insert(kFastPeriod, 9);
  awaitSync(store->upsert(mount));
  ASSERT_TRUE(awaitSync(editor.startTradeMount(QStringLiteral("m1"))));
  writeBlueprint(*revised(), QStringLiteral("trend.blueprint"), 0);

  awaitSync(editor.reloadTradeMountBlueprint(QStringLiteral("m1")));
  const BlueprintTradeMount reloaded = *stored();
  EXPECT_TRUE(editor.isTradeMountRunning(QStringLiteral("m1")));
  EXPECT_EQ(reloaded.status, Status::running);
  EXPECT_EQ(reloaded.blueprintVersion, QStringLiteral("2.0.0"));
  EXPECT_EQ(reloaded.blueprintHash, hashOf(trend->id()));
  EXPECT_EQ(reloaded.parameterValues.value(kFastPeriod), Value(9));
  EXPECT_EQ(lastLog(), startedLine(reloaded));
}

TEST_F(BlueprintTradeMountsTest, ARunningLiveMountWhoseFileChangedWaitsStoppedForANewConfirmation) {
  writeBlueprint(*trend, QStringLiteral("trend.blueprint"), 60'000);
  BlueprintController& editor = loaded();
  awaitSync(store->upsert(liveMount()));
  ASSERT_TRUE(awaitSync(editor.startTradeMount(QStringLiteral("m1"))));

  // The same blueprint: it runs on, confirmed.
  awaitSync(editor.reloadTradeMountBlueprint(QStringLiteral("m1")));
  EXPECT_TRUE(editor.isTradeMountRunning(QStringLiteral("m1")));
  EXPECT_TRUE(stored()->liveConfirmed());

  writeBlueprint(*revised(), QStringLiteral("trend.blueprint"), 0);
  awaitSync(editor.reloadTradeMountBlueprint(QStringLiteral("m1")));
  const BlueprintTradeMount reloaded = *stored();
  EXPECT_FALSE(editor.isTradeMountRunning(QStringLiteral("m1")));
  EXPECT_EQ(reloaded.status, Status::stopped);
  EXPECT_FALSE(reloaded.liveConfirmed());
  EXPECT_EQ(reloaded.blueprintVersion, QStringLiteral("2.0.0"));
  const QString warning = tr(QStringLiteral("blueprint_trade_mount_live_reload_stopped_log"),
                             {{QStringLiteral("blueprint"), reloaded.blueprintName},
                              {QStringLiteral("symbol"), reloaded.symbol}});
  EXPECT_TRUE(linesAt(QStringLiteral("WARN")).contains(warning));
  // No window here: the alert is written to the log.
  EXPECT_EQ(lastLog(), tr(QStringLiteral("blueprint_dialog_not_shown_context_unavailable_log"),
                          {{QStringLiteral("message"), warning}}));
  time->advance(600'000);
  EXPECT_FALSE(editor.isTradeMountRunning(QStringLiteral("m1")));
}

TEST_F(BlueprintTradeMountsTest, AReloadKeepsAnUnsavedDocument) {
  writeBlueprint(*trend, QStringLiteral("trend.blueprint"), 60'000);
  BlueprintController& editor = loaded();
  const BlueprintDocumentPtr edited = editor.blueprintById(trend->id())->copyWith({.version = QStringLiteral("1.5.0")});
  editor.workspaceService().documents().update([&](std::vector<BlueprintDocumentPtr>& items) { items = {edited}; });
  editor.setBlueprintDirty(trend->id(), true);
  writeBlueprint(*revised(), QStringLiteral("trend.blueprint"), 0);
  awaitSync(store->upsert(paperMount()));

  awaitSync(editor.reloadTradeMountBlueprint(QStringLiteral("m1")));
  EXPECT_EQ(editor.blueprintById(trend->id()), edited);
  EXPECT_TRUE(editor.isBlueprintDirty(trend->id()));
  EXPECT_EQ(stored()->blueprintVersion, QStringLiteral("1.5.0"));
  EXPECT_TRUE(linesAt(QStringLiteral("INFO"))
                  .contains(tr(QStringLiteral("blueprint_trade_mount_reload_kept_unsaved_log"),
                               {{QStringLiteral("name"), editor.blueprintDisplayName(*edited)}})));
}

TEST_F(BlueprintTradeMountsTest, AnUpgradeStoresTheNewVersionWithoutStarting) {
  writeBlueprint(*trend, QStringLiteral("trend.blueprint"), 60'000);
  BlueprintController& editor = loaded();
  BlueprintTradeMount mount = paperMount();
  mount.parameterValues.insert(kSlowPeriod, 70);
  awaitSync(store->upsert(mount));
  writeBlueprint(*revised(), QStringLiteral("trend.blueprint"), 0);

  awaitSync(editor.upgradeTradeMountBlueprintVersion(QStringLiteral("m1")));
  expectStoppedOnTheRevision();
  awaitSync(editor.upgradeTradeMountBlueprintVersion(QStringLiteral("unknown")));
  EXPECT_EQ(store->mounts().items().size(), 1u);
}

TEST_F(BlueprintTradeMountsTest, AnInPlaceUpdateIsTakenUntilTheBlueprintChanges) {
  writeBlueprint(*trend, QStringLiteral("trend.blueprint"), 60'000);
  BlueprintController& editor = loaded();
  awaitSync(store->upsert(paperMount()));
  ASSERT_TRUE(awaitSync(editor.startTradeMount(QStringLiteral("m1"))));

  BlueprintTradeMount tuned = *stored();
  tuned.parameterValues.insert(kFastPeriod, 9);
  ASSERT_TRUE(awaitSync(editor.updateRunningTradeMount(tuned)));
  EXPECT_EQ(stored()->parameterValues.value(kFastPeriod), Value(9));
  EXPECT_EQ(stored()->status, Status::running);
  EXPECT_EQ(lastLog(), tr(QStringLiteral("blueprint_trade_mount_params_hot_updated_log"),
                          {{QStringLiteral("blueprint"), stored()->blueprintName}, {QStringLiteral("symbol"), "BTCUSDT"}}));

  // A changed blueprint cannot be taken in place: nothing is stored.
  writeBlueprint(*revised(), QStringLiteral("trend.blueprint"), 0);
  BlueprintTradeMount again = *stored();
  again.parameterValues.insert(kFastPeriod, 12);
  EXPECT_FALSE(awaitSync(editor.updateRunningTradeMount(again)));
  EXPECT_EQ(stored()->parameterValues.value(kFastPeriod), Value(9));
  EXPECT_EQ(stored()->blueprintVersion, trend->version());
  EXPECT_TRUE(editor.isTradeMountRunning(QStringLiteral("m1")));
}

}  // namespace
}  // namespace kw
