#include "runner/shared_engine.h"
#include "runner_test_support.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace kw::test {
namespace {

int g_entryRuns = 0;
QStringList g_entryArgs;

// Installed before any test can create the shared engine.
class RunnerEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    setLaunchArguments(kLaunchArguments);
    setDefaultEntryPoint([](const QStringList& args) {
      ++g_entryRuns;
      g_entryArgs = args;
    });
  }
};

[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new RunnerEnvironment);

}  // namespace

int sharedEngineEntryRuns() { return g_entryRuns; }
QStringList sharedEngineEntryArguments() { return g_entryArgs; }

}  // namespace kw::test
