// The logic and state nodes as the step runs them: compiled documents
// stepped at explicit times, the persistent store under a temporary HOME.
#include "blueprint_core/models/blueprint_runtime_state_keys.h"
#include "blueprint_core/services/blueprint_compiler_documents.h"
#include "blueprint_core/services/runtime/blueprint_persistent_store.h"
#include "blueprint_core/services/runtime/blueprint_runtime_service.h"
#include "blueprint_core/services/runtime/gateway/fake_runtime_gateway.h"
#include "blueprint_core/services/runtime/runtime_test_json.h"
#include "blueprint_core/services/runtime/runtime_test_plans.h"
#include "blueprint_core/services/runtime/runtime_values.h"
#include "common/i18n/translation.h"
#include "support/await_sync.h"
#include "support/scoped_env.h"
#include "support/scoped_locale.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace kw::runtime {
namespace {

using test::eventWire;
using test::js;
using test::node;
using test::wire;

constexpr qint64 kT0 = 1'700'000'040'000;  // a minute boundary

// The start event writes the variable "x" to the persistent key "k".
BlueprintDocumentPtr persistentDocument() {
  // Only "set" hangs on the event wire. "get" is reached through its data wire alone and supplies
  // whatever the runtime state holds for "x", so a test picks the value to be stored through the
  // state it passes in.
  return test::document({node("start", "event.on_start"), node("get", "state.var_get", js(R"({"key":"x"})")),
                         node("set", "state.persistent_set", js(R"({"key":"k"})"))},
                        {eventWire("e1", "start", "out", "set"), wire("w1", "get", "value", "set", "value")});
}

// Each test has its own temporary HOME and its own service, so neither the file nor values held in
// memory pass between tests. Steps within one test share both.
class RuntimeServiceNodesTest : public ::testing::Test {
 protected:
  QString storePath() const { return dir_.path() + QStringLiteral("/.zevadov/blueprint/persistent_kv.json"); }
  // A file that cannot be opened reads as empty, the same as one with no content.
  QByteArray fileBytes() const {
    QFile file(storePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  // The document is compiled anew for every call, so what one step hands to the next travels in
  // the state passed in or in the service, not in the plan.
  BlueprintRuntimeExecuteResult step(const BlueprintDocumentPtr& document, const QString& mode, Value state,
                                     qint64 nowMs = kT0) {
    return test::awaitSync(service_->executeOnce(test::compilePlan(document), true, mode, std::move(state), nowMs));
  }
  // A node may leave several traces in one step; the last one wins, and a node without any gives a
  // null value.
  static Value outputsOf(const BlueprintRuntimeExecuteResult& result, const QString& nodeId) {
    Value outputs;
    for (const auto& trace : result.nodeTraces)
      if (trace.nodeId == nodeId) outputs = trace.outputs;
    return outputs;
  }
  static QStringList warnings(const BlueprintRuntimeExecuteResult& result) {
    QStringList out;
    for (const auto& d : result.diagnostics)
      if (d.level == QStringLiteral("WARN")) out << d.message;
    return out;
  }

  // The members are built in this order and destroyed in reverse. HOME needs the folder's path,
  // and the service is made from the gateway, chart and clock, so it has to come after them and go
  // before them.
  QTemporaryDir dir_;
  test::ScopedEnv home_{"HOME", dir_.path().toUtf8()};
  test::ScopedLocale locale_{kLocaleEnUs};
  ManualScheduler clock_{kT0};
  test::FakeRuntimeGateway gateway_;
  BlueprintRuntimeChartStandIn chart_;
  // Made after HOME is set: the service finds its file store there.
  std::unique_ptr<BlueprintRuntimeService> service_ =
      std::make_unique<BlueprintRuntimeService>(gateway_, chart_, clock_);
};

TEST_F(RuntimeServiceNodesTest, PaperAndLiveStepsWriteThePersistentFileAfterTheStep) {
  for (const char* mode : {"paper", "live"}) {
    // The stored value is the mode's own name. The live round therefore cannot pass on the "paper"
    // that the round before left in the file.
    const auto result = step(persistentDocument(), mode, Value::object({{keys::variable("x"), mode}}));
    EXPECT_EQ(outputsOf(result, "set").value("_message"),
              Value(tr(QStringLiteral("blueprint_runtime_persistent_write_success"))))
        << mode;
    EXPECT_TRUE(warnings(result).isEmpty()) << mode;
    // A fresh store reads the value back from the file.
    BlueprintPersistentStore fresh(BlueprintPersistentStore::defaultPath());
    // In the file the key "k" stands behind the document's prefix, as "bp-test::k".
    EXPECT_EQ(fresh.read(QStringLiteral("bp-test::k")), std::optional<Value>(Value(mode))) << mode;
  }
}

TEST_F(RuntimeServiceNodesTest, BacktestsKeepTheirValuesOutOfTheFile) {
  ASSERT_TRUE(QDir().mkpath(QFileInfo(storePath()).absolutePath()));
  // The file already holds the very key the document writes, so a backtest that wrote to it would
  // change these bytes.
  const QByteArray before = R"({"bp-test::k":"live value"})";
  {
    // The block closes the file before the step runs, so the content is on disk by then.
    QFile file(storePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(before);
  }
  const auto result = step(persistentDocument(), "backtest", Value::object({{keys::variable("x"), 1}}));
  EXPECT_EQ(outputsOf(result, "set").value("_message"),
            Value(tr(QStringLiteral("blueprint_runtime_persistent_write_run_local"))));
  EXPECT_EQ(fileBytes(), before);
  // The run's own store answers the run's later reads; a new run starts
  // empty rather than with the file's or another run's values.
  const auto reader = test::document(
      {node("start", "event.on_start"), node("get", "state.persistent_get", js(R"({"key":"k","fallback":"none"})"))},
      {});
  // The value 1 comes back through the state the first step returned. With an empty state the next
  // line gets the fallback "none", not 1 and not the file's "live value".
  EXPECT_EQ(outputsOf(step(reader, "backtest", result.nextRuntimeState), "get").value("value"), Value(1));
  EXPECT_EQ(outputsOf(step(reader, "backtest", Value::map()), "get").value("value"), Value("none"));
  EXPECT_EQ(fileBytes(), before);
}

TEST_F(RuntimeServiceNodesTest, AFailedFlushIsAWarningAndNotASuccess) {
  // A file where the store's folder should be: the folder cannot be made.
  {
    QFile blocker(dir_.path() + QStringLiteral("/.zevadov"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  }
  const auto first = step(persistentDocument(), "paper", Value::object({{keys::variable("x"), 1}}));
  // The save comes after the nodes have run, so its first failure can only be reported as a
  // diagnostic. By the second step it is known, and the node's own message can tell of it.
  EXPECT_EQ(warnings(first),
            QStringList{tr(QStringLiteral("blueprint_runtime_persistent_save_failed"),
                           {{QStringLiteral("path"), storePath()},
                            {QStringLiteral("error"), QStringLiteral("the folder cannot be created")}})});
  // The next write says the value stays in memory.
  const auto second = step(persistentDocument(), "paper", Value::object({{keys::variable("x"), 2}}));
  EXPECT_EQ(outputsOf(second, "set").value("_message"),
            Value(tr(QStringLiteral("blueprint_runtime_persistent_write_not_saved"),
                     {{QStringLiteral("error"), QStringLiteral("the folder cannot be created")}})));
  EXPECT_EQ(warnings(second).size(), 1);
}

TEST_F(RuntimeServiceNodesTest, DetectorsAndCountersCarryTheirMemoryFromStepToStep) {
  // A crossing of the variable "x" over 2, and a counter started by the bar.
  const auto document = test::document(
      {node("bar", "event.on_bar", js(R"({"timeframe":"1m"})")), node("get", "state.var_get", js(R"({"key":"x"})")),
       node("cross", "logic.cross_over", js(R"({"constValue":"2"})")), node("cnt", "state.counter")},
      {wire("w1", "get", "value", "cross", "a"), eventWire("e1", "bar", "out", "cnt")});
  // Against the constant 2 only the step from 1 to 3 is a crossing; from 3 to 4 the value was
  // already above. The counter goes up on every bar, whether or not there was a crossing.
  const struct {
    double x;
    bool crossed;
    qint64 count;
  } steps[] = {{1, false, 1}, {3, true, 2}, {4, false, 3}};
  Value state = Value::map();
  qint64 at = kT0;
  for (const auto& s : steps) {
    state.insert(keys::variable("x"), s.x);
    auto result = step(document, "backtest", state, at);
    EXPECT_EQ(outputsOf(result, "cross").value("result"), Value(s.crossed)) << s.x;
    EXPECT_EQ(result.nextRuntimeState.value(keys::counter("cnt")), Value(s.count)) << s.x;
    // The state is moved out of the result, so this has to follow the checks that still read it.
    state = std::move(result.nextRuntimeState);
    // One minute further on is a new bar for the 1m event, which is what makes the counter run
    // again.
    at += 60'000;
  }
}

TEST_F(RuntimeServiceNodesTest, NumericFormulasFollowSeriesOutsideBacktests) {
  const auto document =
      test::document({node("start", "event.on_start"), node("get", "state.var_get", js(R"({"key":"s"})")),
                      node("math", "math.expression", js(R"({"expression":"a * 2"})"))},
                     {wire("w1", "get", "value", "math", "a")});
  const Value state = Value::object({{keys::variable("s"), Value(RealSeries{1.0, 2.0, 3.0})}});
  // A backtest gets a single number, the formula applied to the last element: 3 * 2 = 6. The other
  // modes give the same 6 together with the doubled series.
  EXPECT_EQ(outputsOf(step(document, "backtest", state), "math").value("value"), Value(6.0));
  for (const char* mode : {"paper", "live"}) {
    // Traces hold the series as a list of its numbers.
    EXPECT_TRUE(deepEquals(outputsOf(step(document, mode, state), "math").value("value"),
                           Value::object({{"value", 6.0}, {"series", Value(RealSeries{2.0, 4.0, 6.0})}})))
        << mode;
  }
}

}  // namespace
}  // namespace kw::runtime
