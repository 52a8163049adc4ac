/*
 * Runs the mount store against a real temporary folder and compares three views after each step:
 * the list in memory, the JSON file, and any file kept aside. The fixture injects a folder look-up
 * that can fail or be held and a writer that counts its calls and can die half-way, so a test
 * decides when and how a save ends. Changes go into memory first and then to the file, and the
 * tests rely on that order when a write fails. The last test uses the real database service
 * instead of the injected look-up.
 */
#include "blueprint_app/services/mounts/blueprint_trade_mount_service.h"

#include "blueprint_app/services/held_folder.h"
#include "common/utils/app_support_paths.h"
#include "foundation/diagnostics.h"
#include "foundation/json_reader.h"
#include "foundation/scheduler.h"
#include "foundation/service_registry.h"
#include "services/database/database_service.h"
#include "support/await_sync.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace kw {
namespace {

using test::awaitSync;
using Status = BlueprintTradeMountStatus;

using test::HeldFolder;
using test::locate;

// The symbol is filled in so that a stored mount has more than its id to carry through the file.
BlueprintTradeMount mountNamed(const QString& id) {
  BlueprintTradeMount mount;
  mount.id = id;
  mount.symbol = QStringLiteral("BTCUSDT");
  return mount;
}

class BlueprintTradeMountServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home.isValid());
    folder->path = home.path() + QStringLiteral("/data/blueprint");
  }

  // Replaces any earlier service, so a reference from a previous call is dead afterwards. The new
  // store starts unread on the same folder, which is how the tests imitate a restart.
  BlueprintTradeMountService& make() {
    service =
        std::make_unique<BlueprintTradeMountService>([f = folder.get()] { return locate(f); },
                                                     [this](QIODevice& file, const QByteArray& bytes) {
                                                       // Counts attempts, not successes: a write that fails
                                                       // below is included.
                                                       ++writes;
                                                       if (!failWrites)
                                                         return BlueprintTradeMountService::writeWhole(file, bytes);
                                                       // Dies half-way through, as a crash or a full disk would.
                                                       file.write(bytes.left(bytes.size() / 2));
                                                       return false;
                                                     });
    return *service;
  }

  QString filePath() const { return folder->path + QStringLiteral("/mounts.json"); }
  void writeFile(const QByteArray& bytes) const {
    ASSERT_TRUE(QDir().mkpath(folder->path));
    QFile file(filePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }
  QByteArray readFile() const {
    QFile file(filePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  // Parses the file afresh on each call, so checks see what is on disk and not what the store
  // remembers.
  Value storedFile() const { return json::parse(readFile()).value; }
  QStringList storedIds() const {
    QStringList ids;
    const Value stored = storedFile().value(QStringLiteral("mounts"));
    for (const Value& m : stored.asList()) ids << m.value("id").toString();
    return ids;
  }
  QStringList memoryIds() const {
    QStringList ids;
    for (const BlueprintTradeMount& m : service->mounts().items()) ids << m.id;
    return ids;
  }
  // Files that the store set aside because it could not take over all their content; the part
  // matched by the star is left open.
  QStringList asideFiles() const {
    return QDir(folder->path).entryList({QStringLiteral("mounts.invalid.*.json")}, QDir::Files);
  }
  // Empty unless exactly one file was kept, so comparing the result with non-empty bytes also
  // proves there is no second one.
  QByteArray asideBytes() const {
    const QStringList files = asideFiles();
    if (files.size() != 1) return {};
    QFile file(folder->path + u'/' + files.front());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  QTemporaryDir home;
  ScopedManualTime time;
  std::shared_ptr<HeldFolder> folder = std::make_shared<HeldFolder>();
  int writes = 0;
  bool failWrites = false;
  // Declared last so that it is destroyed first: its look-up and writer use the folder, the
  // counter and the flag above.
  std::unique_ptr<BlueprintTradeMountService> service;
};

TEST_F(BlueprintTradeMountServiceTest, NoFileReadsEmptyAndTheFirstChangeCreatesFolderAndFile) {
  BlueprintTradeMountService& store = make();
  awaitSync(store.load());
  EXPECT_TRUE(store.isLoaded());
  EXPECT_TRUE(store.mounts().empty());
  // Reading alone must leave the disk untouched; the folder appears with the first change.
  EXPECT_FALSE(QFileInfo::exists(folder->path));
  EXPECT_EQ(writes, 0);

  awaitSync(store.upsert(mountNamed("a")));
  const Value stored = storedFile();
  EXPECT_EQ(stored.value("schema"), "zevadov-blueprint-trade-mounts-v1");
  EXPECT_EQ(stored.value("updatedAtMs"), time->nowMs());
  EXPECT_EQ(storedIds(), QStringList{"a"});
  EXPECT_TRUE(readFile().startsWith("{\"schema\":"));  // compact
}

// Each fixture is read, then one mount is added: the list and the file hold
// what could be read, and whatever was dropped survives in the kept file.
TEST_F(BlueprintTradeMountServiceTest, MountFileFixturesLoadAndKeepWhatCannotBeRead) {
  // keptAside says that the original bytes must survive next to the new file, printsFailure that
  // the load failure line is printed. They differ: entries without a usable id, or a bare number,
  // lose content and are kept aside without that line.
  struct Case {
    const char* name;
    QByteArray file;
    QStringList loaded;
    bool keptAside;
    bool printsFailure;
  };
  const Case cases[] = {
      {"blanks", " \n\t ", {}, false, false},
      {"array form", R"([{"id":"a","symbol":"eth-usdt"},{"id":"b"}])", {"a", "b"}, false, false},
      {"object form", R"({"schema":"x","updatedAtMs":"?","mounts":[{"id":"a"}]})", {"a"}, false, false},
      {"no mounts key", R"({"schema":"x"})", {}, false, false},
      {"missing ids and non-objects",
       R"({"mounts":[{"id":"a"},{"id":"  "},{},3,"x",{"id":"b"}]})",
       {"a", "b"},
       true,
       false},
      {"broken JSON", R"({"mounts":[{"id":"a"})", {}, true, true},
      {"mounts not an array", R"({"mounts":{"id":"a"}})", {}, true, true},
      {"a bare number", "42", {}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the previous case's kept file too, which would otherwise be counted in this one.
    QDir(folder->path).removeRecursively();
    writeFile(c.file);
    CapturedDiagnostics lines;
    BlueprintTradeMountService& store = make();
    awaitSync(store.load());
    EXPECT_EQ(memoryIds(), c.loaded);
    EXPECT_EQ(lines.count(QStringLiteral("加载蓝图挂载实例失败: ")), c.printsFailure ? 1 : 0);
    // Dropped content is always reported in some line, even where it is not the load failure line.
    if (c.keptAside) {
      EXPECT_FALSE(lines.lines().isEmpty());
    }

    awaitSync(store.upsert(mountNamed("z")));
    QStringList expected = c.loaded;
    expected << "z";
    // What was loaded stays in front and in order, and the new mount is appended. For broken JSON
    // nothing is rescued, so the file holds only z.
    EXPECT_EQ(storedIds(), expected);
    EXPECT_EQ(storedFile().value("schema"), "zevadov-blueprint-trade-mounts-v1");
    if (c.keptAside) {
      EXPECT_EQ(asideBytes(), c.file);
    } else {
      EXPECT_TRUE(asideFiles().isEmpty());
    }
    // The file is kept aside once; later writes replace only the new file.
    awaitSync(store.upsert(mountNamed("y")));
    EXPECT_EQ(asideFiles().size(), c.keptAside ? 1 : 0);
  }
}

TEST_F(BlueprintTradeMountServiceTest, AFileNeverReadBecauseItsFolderFailedIsKeptBeforeTheFirstWrite) {
  const QByteArray original = R"([{"id":"a"}])";
  writeFile(original);
  // The look-up fails during the load, so the store counts as loaded with an empty list although a
  // file exists.
  folder->fail = true;
  CapturedDiagnostics lines;
  BlueprintTradeMountService& store = make();
  awaitSync(store.load());
  EXPECT_TRUE(store.mounts().empty());
  EXPECT_EQ(lines.count(QStringLiteral("加载蓝图挂载实例失败: no data folder")), 1);
  folder->fail = false;
  awaitSync(store.upsert(mountNamed("z")));
  // The later write does not read the old file again: "a" is not merged in and lives on only in
  // the kept copy.
  EXPECT_EQ(storedIds(), QStringList{"z"});
  EXPECT_EQ(asideBytes(), original);
}

TEST_F(BlueprintTradeMountServiceTest, NonFiniteNumbersAreStoredAsNull) {
  BlueprintTradeMountService& store = make();
  BlueprintTradeMount mount = mountNamed("a");
  const double nan = std::numeric_limits<double>::quiet_NaN();
  mount.parameterValues =
      Value::object({{"fill", Value(ValueList{1.5, nan, std::numeric_limits<double>::infinity()})}});
  awaitSync(store.upsert(mount));
  const json::ParseResult reread = json::parse(readFile());
  ASSERT_TRUE(reread.ok()) << reread.error.toStdString();
  const Value fill = reread.value.value("mounts").at(0).value("parameterValues").value("fill");
  // Both NaN and infinity come back as null, and the list keeps its length, so later entries do
  // not shift.
  EXPECT_EQ(fill, Value(ValueList{1.5, Value(), Value()}));
}

// A scene of `points` plot points, as a running mount keeps in memory.
Value sceneOf(int points) {
  // sceneOf(2) holds the points (0, 0.0) and (1, 1.5). Scenes with different counts compare
  // unequal, which lets a test tell which update came last.
  ValueList list;
  for (int i = 0; i < points; ++i) list.push_back(Value::object({{"time", i}, {"value", 1.5 * i}}));
  return Value::object(
      {{"layers", Value(ValueList{Value::object({{"id", "plots"}, {"points", Value(std::move(list))}})})}});
}

TEST_F(BlueprintTradeMountServiceTest, TheFileLeavesScenesOutAndASceneChangeWritesNothing) {
  BlueprintTradeMountService& store = make();
  BlueprintTradeMount mount = mountNamed("a");
  mount.chartVisualScene = sceneOf(3);
  awaitSync(store.upsert(mount));
  EXPECT_FALSE(storedFile().value("mounts").at(0).contains("chartVisualScene"));
  EXPECT_EQ(store.mounts().at(0).chartVisualScene, sceneOf(3));  // memory keeps it
  // The stored mount reads back equal to the original with an empty scene, so the scene is the
  // only thing the file loses.
  BlueprintTradeMount withoutScene = mount;
  withoutScene.chartVisualScene = Value::map();
  EXPECT_EQ(BlueprintTradeMount::fromJson(storedFile().value("mounts").at(0)), withoutScene);
  const int before = writes;
  // Ten different scenes, from no points to nine, leave the write count as it was because nothing
  // that belongs in the file changed.
  for (int step = 0; step < 10; ++step) awaitSync(store.updateChartVisualScene("a", sceneOf(step)));
  EXPECT_EQ(writes, before);
  EXPECT_EQ(store.mounts().at(0).chartVisualScene, sceneOf(9));
}

TEST_F(BlueprintTradeMountServiceTest, AnOldFileWithScenesStillReads) {
  const QByteArray old = R"({"schema":"zevadov-blueprint-trade-mounts-v1","updatedAtMs":1,"mounts":[
    {"id":"a","symbol":"BTCUSDT","status":"running","chartVisualScene":{"layers":[{"id":"plots"}]}}]})";
  writeFile(old);
  BlueprintTradeMountService& store = make();
  awaitSync(store.load());
  ASSERT_EQ(memoryIds(), QStringList{"a"});
  EXPECT_EQ(store.mounts().at(0).chartVisualScene, json::parse(R"({"layers":[{"id":"plots"}]})").value);
  // Any ordinary change rewrites the file, and that is when the old scene leaves it. Until then it
  // was read into memory like the other fields.
  awaitSync(store.updateStatus("a", Status::stopped));
  EXPECT_FALSE(storedFile().value("mounts").at(0).contains("chartVisualScene"));
}

// Fifty running mounts with their scenes; one changes: the snapshot
// written is the list without scenes, the unchanged mounts' bytes kept
// from before, equal to encoding the whole list at once.
TEST_F(BlueprintTradeMountServiceTest, OneChangedMountOfFiftyWritesUnder64KB) {
  qint64 bytesWritten = 0;
  // Built by hand because this writer records the size of the latest write; the fixture's counter
  // and failure flag play no part here.
  service = std::make_unique<BlueprintTradeMountService>([f = folder.get()] { return locate(f); },
                                                         [&](QIODevice& file, const QByteArray& bytes) {
                                                           bytesWritten = bytes.size();
                                                           return BlueprintTradeMountService::writeWhole(file, bytes);
                                                         });
  BlueprintTradeMountService& store = *service;
  for (int i = 0; i < 50; ++i) {
    BlueprintTradeMount mount = mountNamed(QStringLiteral("m%1").arg(i));
    mount.status = Status::running;
    mount.parameterValues = Value::object({{"period", 14 + i}, {"note", QString(200, u'x')}});
    // Each point takes more than 20 bytes as JSON, so one scene is over 40 KB. Two scenes in the
    // file would already break the 64 KB limit.
    mount.chartVisualScene = sceneOf(2'000);
    awaitSync(store.upsert(mount));
  }
  // The clock moves so that the file's own time must be fresh even though the text of 49 mounts is
  // reused.
  time->advance(1'000);
  awaitSync(store.updateStatus("m17", Status::error, "boom"));
  EXPECT_LT(bytesWritten, 64 * 1024);
  // Compared byte for byte with a full encoding, so text reused for an unchanged mount must not be
  // stale or differently formatted.
  EXPECT_EQ(readFile(), BlueprintTradeMountService::encodeMountFile(store.mounts().items(), time->nowMs()));
  EXPECT_EQ(storedFile().value("mounts").at(17).value("lastError"), "boom");
  // Removing one from the middle checks that its text and separator both go, while the others keep
  // their order.
  awaitSync(store.remove("m3"));
  EXPECT_EQ(readFile(), BlueprintTradeMountService::encodeMountFile(store.mounts().items(), time->nowMs()));
  EXPECT_EQ(storedIds().size(), 49);
}

TEST_F(BlueprintTradeMountServiceTest, TheSaveRunsThroughTheOffloadAndTheCallerWaitsForIt) {
  // Takes the place of the worker: the save is parked in held, and the caller is resumed only when
  // the matching entry in resumes is completed. The two steps can then be checked apart.
  std::vector<std::function<void()>> held;
  std::vector<Completion> resumes;
  service = std::make_unique<BlueprintTradeMountService>([f = folder.get()] { return locate(f); },
                                                         BlueprintTradeMountService::FileWriter{},
                                                         [&](std::function<void()> work) -> QCoro::Task<void> {
                                                           held.push_back(std::move(work));
                                                           resumes.emplace_back();
                                                           // A copy shares its state with the one in the
                                                           // vector, and it lives in the coroutine, so a
                                                           // growing vector cannot move it during the wait.
                                                           const Completion resumed = resumes.back();
                                                           co_await resumed.wait();
                                                         });
  bool done = false;
  // The captures belong to this lambda object and not to the coroutine, so it must outlive the
  // task it returns.
  const auto upsert = [&]() -> QCoro::Task<void> {
    auto task = service->upsert(mountNamed("a"));
    co_await std::move(task);
    done = true;
  };
  auto upserting = upsert();
  ASSERT_EQ(held.size(), 1u);
  EXPECT_FALSE(QFileInfo::exists(filePath())) << "nothing saved on the calling thread";
  // Running the work saves the file, but the caller still waits: done stays false until the
  // offload itself ends.
  held.front()();
  EXPECT_EQ(storedIds(), QStringList{"a"});
  EXPECT_FALSE(done);
  resumes.front().complete();
  EXPECT_TRUE(done);
}

TEST_F(BlueprintTradeMountServiceTest, AFailedWriteIsRetriedByTheNextSceneChange) {
  BlueprintTradeMountService& store = make();
  awaitSync(store.upsert(mountNamed("a")));
  failWrites = true;
  CapturedDiagnostics lines;
  // The caller gets the error, yet the new status stays in memory, ahead of the file.
  EXPECT_THROW(awaitSync(store.updateStatus("a", Status::error, "boom")), std::exception);
  failWrites = false;
  const int before = writes;
  // A scene change normally writes nothing. This one does because the last write failed, and it
  // carries the "boom" status to disk; the next one is back to writing nothing.
  awaitSync(store.updateChartVisualScene("a", sceneOf(1)));
  EXPECT_EQ(writes, before + 1);
  EXPECT_EQ(storedFile().value("mounts").at(0).value("lastError"), "boom");
  awaitSync(store.updateChartVisualScene("a", sceneOf(2)));
  EXPECT_EQ(writes, before + 1);
}

TEST_F(BlueprintTradeMountServiceTest, CallersOfLoadShareOneRead) {
  writeFile(R"([{"id":"a"}])");
  // With the look-up held, all three calls arrive while the first read is pending. One look-up
  // must serve them, and findById must answer from that same read.
  folder->hold = true;
  BlueprintTradeMountService& store = make();
  auto first = store.load();
  auto second = store.load();
  auto found = store.findById("a");
  EXPECT_EQ(folder->lookUps, 1);
  folder->releaseFirst();
  awaitSync(std::move(first));
  awaitSync(std::move(second));
  ASSERT_TRUE(awaitSync(std::move(found)).has_value());
  EXPECT_EQ(folder->lookUps, 1);
  EXPECT_EQ(memoryIds(), QStringList{"a"});
}

// Closed while its first read waits for the folder: every caller waiting on
// the read ends without touching the store, and nothing is written.
TEST_F(BlueprintTradeMountServiceTest, CallersWaitingOnTheReadEndWhenTheStoreCloses) {
  writeFile(R"([{"id":"a"}])");
  folder->hold = true;
  BlueprintTradeMountService& store = make();
  auto found = store.findById("a");
  auto adding = store.upsert(mountNamed(QStringLiteral("b")));
  auto status = store.updateStatus("a", Status::running, QString());
  // Ends the store while three coroutines wait on its read; the reference above must not be used
  // from here on. The held look-up belongs to the fixture's folder and can still be released.
  service.reset();
  folder->releaseFirst();
  // The file does contain "a", so the empty answer comes from the closing and not from a missing
  // mount.
  EXPECT_FALSE(awaitSync(std::move(found)).has_value());
  awaitSync(std::move(adding));
  awaitSync(std::move(status));
  EXPECT_EQ(writes, 0);
}

TEST_F(BlueprintTradeMountServiceTest, UpdateStatusSetsTheTimesItsStatusCallsFor) {
  struct Case {
    Status status;
    bool started;
    bool stopped;
  };
  // Running sets the start time, error and stopped set the stop time, and paused sets neither.
  const Case cases[] = {{Status::paused, false, false},
                        {Status::running, true, false},
                        {Status::error, false, true},
                        {Status::stopped, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(name(c.status).toStdString());
    BlueprintTradeMountService& store = make();
    BlueprintTradeMount mount = mountNamed("a");
    // 1 and 2 are far from the clock's time, so a time that was left alone is easy to tell from
    // one that was set.
    mount.startedAtMs = 1;
    mount.stoppedAtMs = 2;
    mount.lastError = "old";
    awaitSync(store.upsert(mount));
    time->advance(1000);
    const qint64 now = time->nowMs();
    // Without an error text the old one is cleared: "old" becomes empty for the three other
    // statuses.
    awaitSync(store.updateStatus("a", c.status, c.status == Status::error ? QStringLiteral("boom") : QString()));
    const BlueprintTradeMount got = store.mounts().at(0);
    EXPECT_EQ(got.status, c.status);
    EXPECT_EQ(got.updatedAtMs, now);
    EXPECT_EQ(got.startedAtMs, c.started ? now : 1);
    EXPECT_EQ(got.stoppedAtMs, c.stopped ? now : 2);
    EXPECT_EQ(got.lastError, c.status == Status::error ? "boom" : "");
    EXPECT_EQ(BlueprintTradeMount::fromJson(storedFile().value("mounts").at(0)), got);
  }
}

TEST_F(BlueprintTradeMountServiceTest, UnknownIdsWriteNothingButRemoveAlwaysRewrites) {
  BlueprintTradeMountService& store = make();
  awaitSync(store.upsert(mountNamed("a")));
  BlueprintTradeMount changed = mountNamed("a");
  changed.blueprintName = "second";
  // The same id replaces the mount in place instead of adding a second one.
  awaitSync(store.upsert(changed));
  EXPECT_EQ(memoryIds(), QStringList{"a"});
  EXPECT_EQ(store.mounts().at(0).blueprintName, "second");
  const int before = writes;
  // Ids are compared with case, so "A" does not find "a" and the call does nothing.
  awaitSync(store.updateStatus("A", Status::running));
  awaitSync(store.updateChartVisualScene("missing", Value::object({{"k", 1}})));
  EXPECT_EQ(writes, before);
  time->advance(5);
  // Removing an unknown id still writes, and the new file time shows it.
  awaitSync(store.remove("missing"));
  EXPECT_EQ(writes, before + 1);
  EXPECT_EQ(storedFile().value("updatedAtMs"), time->nowMs());
  awaitSync(store.remove("a"));
  EXPECT_TRUE(storedIds().isEmpty());
}

TEST_F(BlueprintTradeMountServiceTest, UpdateChartVisualSceneKeepsItsOwnCopyAndTheUpdateTime) {
  BlueprintTradeMountService& store = make();
  BlueprintTradeMount mount = mountNamed("a");
  mount.updatedAtMs = 7;
  awaitSync(store.upsert(mount));
  Value scene = Value::object({{"layers", Value::list()}});
  awaitSync(store.updateChartVisualScene("a", scene));
  // Changes the caller's value after the call; the stored scene must not follow.
  scene.insert("late", true);
  EXPECT_EQ(store.mounts().at(0).chartVisualScene, Value::object({{"layers", Value::list()}}));
  // Neither upsert nor a scene change sets the update time; updateStatus does.
  EXPECT_EQ(store.mounts().at(0).updatedAtMs, 7);
}

TEST_F(BlueprintTradeMountServiceTest, ChangesWhileAWriteRunsShareOneQueuedWriteOfTheNewestList) {
  BlueprintTradeMountService& store = make();
  // Loaded before the hold, so the look-ups held below belong to writes and not to the first read.
  awaitSync(store.load());
  folder->hold = true;
  auto first = store.upsert(mountNamed("a"));
  auto second = store.upsert(mountNamed("b"));
  auto third = store.upsert(mountNamed("c"));
  EXPECT_EQ(folder->waiting.size(), 1u);  // writes never overlap
  // Ends the write started for "a". The hold is still on, so the queued write stops at its own
  // look-up, and one more release lets it store b and c together.
  folder->releaseFirst();
  EXPECT_EQ(writes, 1);
  ASSERT_EQ(folder->waiting.size(), 1u);
  folder->releaseFirst();
  awaitSync(std::move(first));
  awaitSync(std::move(second));
  awaitSync(std::move(third));
  EXPECT_EQ(writes, 2);
  EXPECT_EQ(storedIds(), (QStringList{"a", "b", "c"}));
}

TEST_F(BlueprintTradeMountServiceTest, AWriteThatDiesHalfWayLeavesThePreviousFileAndLaterWritesGoOn) {
  BlueprintTradeMountService& store = make();
  awaitSync(store.upsert(mountNamed("a")));
  const QByteArray previous = readFile();
  failWrites = true;
  CapturedDiagnostics lines;
  EXPECT_THROW(awaitSync(store.upsert(mountNamed("b"))), std::exception);
  // The half-written bytes went somewhere other than mounts.json, and the folder listing below
  // shows that no partial file stays behind.
  EXPECT_EQ(readFile(), previous);
  EXPECT_EQ(memoryIds(), (QStringList{"a", "b"}));  // the change stays in memory
  EXPECT_EQ(lines.count(QStringLiteral("[blueprint][mounts][write]")), 1);
  EXPECT_EQ(QDir(folder->path).entryList(QDir::Files), QStringList{"mounts.json"});
  failWrites = false;
  awaitSync(store.upsert(mountNamed("c")));
  // Each write stores the whole list, so "b", whose own write failed, reaches the file along with
  // "c".
  EXPECT_EQ(storedIds(), (QStringList{"a", "b", "c"}));
}

TEST_F(BlueprintTradeMountServiceTest, WithoutTheDatabaseServiceTheListIsEmptyWithALine) {
  CapturedDiagnostics lines;
  BlueprintTradeMountService store;
  awaitSync(store.load());
  EXPECT_TRUE(store.isLoaded());
  EXPECT_TRUE(store.mounts().empty());
  EXPECT_EQ(lines.count(QStringLiteral("加载蓝图挂载实例失败: the database service is not registered")), 1);
  // Loading without a database is tolerated, but a change that cannot be stored is an error for
  // its caller, even though the mount remains in memory.
  EXPECT_THROW(awaitSync(store.upsert(mountNamed("a"))), std::exception);
  EXPECT_EQ(store.mounts().size(), 1u);
}

// The real look-up: the database service's data folder, on its worker.
TEST(BlueprintTradeMountServiceDatabaseTest, TheFileLiesInTheBlueprintFolderOfTheDataFolder) {
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  const ScopedAppSupportRoot root(home.path() + QStringLiteral("/support"));
  ServiceRegistry& registry = ServiceRegistry::instance();
  // The registry is shared by the whole process, so it is emptied before and after to keep other
  // tests' services out and this one from leaking.
  registry.reset();
  registry.put(std::make_unique<DatabaseService>());
  {
    // The inner block ends the store before the registry drops the database service it looks up.
    BlueprintTradeMountService store;
    awaitSync(store.upsert(mountNamed("a")));
    QFile file(home.path() + QStringLiteral("/support/data/blueprint/mounts.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains(R"("id":"a")"));
  }
  registry.reset();
}

}  // namespace
}  // namespace kw
