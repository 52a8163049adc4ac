#include "shell/shortcuts/command_service.h"

#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/scheduler.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <gtest/gtest.h>

#include <stdexcept>

namespace kw {
namespace {

class CommandServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setFrameworkErrorHandler([this](const FrameworkErrorDetails& d) { reports_.push_back(d); });
  }
  void TearDown() override { setFrameworkErrorHandler({}); }

  CommandService service_;
  std::vector<FrameworkErrorDetails> reports_;
  CapturedDiagnostics diagnostics_;
};

CommandDefinition command(const QString& id, CommandDefinition::Handler handler,
                          CommandDefinition::Guard guard = {}) {
  return CommandDefinition{id, std::move(handler), std::move(guard)};
}

TEST_F(CommandServiceTest, RunsTheHandlerWithTheHostAndItsArguments) {
  QWidget host;
  CommandContext seen;
  service_.registerCommands({command("order.create", [&](CommandContext context) -> QCoro::Task<void> {
    seen = context;
    co_return;
  })});
  Value args = Value::object({{"windowEntry", "w1"}});
  EXPECT_TRUE(QCoro::waitFor(service_.executeCommand("order.create", &host, args)));
  EXPECT_EQ(seen.buildContext, &host);
  EXPECT_EQ(seen.arguments.value("windowEntry").toString(), "w1");

  // No arguments: an empty map, never null.
  EXPECT_TRUE(QCoro::waitFor(service_.executeCommand("order.create", &host)));
  EXPECT_TRUE(seen.arguments.isMap());
  EXPECT_EQ(seen.arguments.size(), 0);
}

TEST_F(CommandServiceTest, UnregisteredCommandPrintsAndGivesFalse) {
  EXPECT_FALSE(QCoro::waitFor(service_.executeCommand("chart.zoom_in", nullptr)));
  EXPECT_EQ(diagnostics_.lines(), QStringList{"Ignore unregistered command: chart.zoom_in"});
  EXPECT_TRUE(reports_.empty());
}

TEST_F(CommandServiceTest, GuardSayingNoGivesFalseSilently) {
  int runs = 0;
  service_.registerCommands({command(
      "order.cancel",
      [&](CommandContext) -> QCoro::Task<void> {
        ++runs;
        co_return;
      },
      [](const CommandContext& c) { return c.arguments.value("allowed").toBool(); })});
  EXPECT_FALSE(QCoro::waitFor(service_.executeCommand("order.cancel", nullptr)));
  EXPECT_EQ(runs, 0);
  EXPECT_TRUE(QCoro::waitFor(service_.executeCommand("order.cancel", nullptr, Value::object({{"allowed", true}}))));
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(diagnostics_.lines().isEmpty());
  EXPECT_TRUE(reports_.empty());
}

TEST_F(CommandServiceTest, HandlerFailingAtOnceIsReportedAndGivesFalse) {
  service_.registerCommands({command("broken", [](CommandContext) -> QCoro::Task<void> {
    throw Error("boom");
    co_return;
  })});
  EXPECT_FALSE(QCoro::waitFor(service_.executeCommand("broken", nullptr)));
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_EQ(describeException(reports_[0].exception), "boom");
  EXPECT_EQ(reports_[0].context, "while executing command \"broken\"");
}

QCoro::Task<void> keepResult(QCoro::Task<bool> task, std::optional<bool>* out) { *out = co_await std::move(task); }

TEST_F(CommandServiceTest, HandlerFailingAfterAnAwaitIsReportedOnceAndGivesFalse) {
  ScopedManualTime time;
  service_.registerCommands({command("later", [](CommandContext) -> QCoro::Task<void> {
    co_await scheduler().delay(50);
    throw std::runtime_error("late failure");
  })});
  std::optional<bool> result;
  QCoro::Task<void> run = keepResult(service_.executeCommand("later", nullptr), &result);
  EXPECT_FALSE(result.has_value());
  EXPECT_TRUE(reports_.empty());
  time->advance(50);
  ASSERT_TRUE(run.isReady());
  EXPECT_EQ(result, false);
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_EQ(describeException(reports_[0].exception), "late failure");
  EXPECT_EQ(reports_[0].context, "while executing command \"later\"");

  // The service stays usable.
  service_.registerCommands({command("later", [](CommandContext) -> QCoro::Task<void> { co_return; })});
  EXPECT_TRUE(QCoro::waitFor(service_.executeCommand("later", nullptr)));
  EXPECT_EQ(reports_.size(), 1u);
}

TEST_F(CommandServiceTest, ReplacingACommandWhileItRunsKeepsTheRunningHandler) {
  ScopedManualTime time;
  int finished = 0;
  service_.registerCommands({command("slow", [&finished](CommandContext) -> QCoro::Task<void> {
    co_await scheduler().delay(10);
    ++finished;
  })});
  std::optional<bool> result;
  QCoro::Task<void> run = keepResult(service_.executeCommand("slow", nullptr), &result);
  service_.registerCommands({command("slow", [](CommandContext) -> QCoro::Task<void> { co_return; })});
  time->advance(10);
  EXPECT_EQ(result, true);
  EXPECT_EQ(finished, 1);
}

TEST_F(CommandServiceTest, RegistrationKeepsOrderReplacesInPlaceAndCountsRevisions) {
  const auto noop = [](CommandContext) -> QCoro::Task<void> { co_return; };
  EXPECT_EQ(service_.revision().current(), 0);
  service_.registerCommands({command("a", noop), command("b", noop), command("c", noop)});
  EXPECT_EQ(service_.revision().current(), 1);
  service_.registerCommands({command("b", noop, [](const CommandContext&) { return false; }), command("d", noop)});
  EXPECT_EQ(service_.revision().current(), 2);
  EXPECT_EQ(service_.commandIds(), (QStringList{"a", "b", "c", "d"}));
  EXPECT_TRUE(static_cast<bool>(service_.command("b")->canExecute));
  service_.notifyChanged();
  EXPECT_EQ(service_.revision().current(), 3);
}

}  // namespace
}  // namespace kw
