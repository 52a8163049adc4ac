#include "blueprint_app/services/blueprint_runtime_session_snapshot.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

using Status = BlueprintRuntimeSessionStatus;

class BlueprintRuntimeSessionServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session.snapshotValue().changes([this](const BlueprintRuntimeSessionSnapshot&) { ++notices; }, lifetime);
  }
  BlueprintRuntimeSessionService session;
  Lifetime lifetime;
  int notices = 0;
};

TEST_F(BlueprintRuntimeSessionServiceTest, AFreshSessionIsIdleAndStoppingItChangesNothing) {
  EXPECT_EQ(session.snapshot(), BlueprintRuntimeSessionSnapshot::idle());
  session.stopSession();
  session.resetSession();
  EXPECT_EQ(session.snapshot().status, Status::idle);
  EXPECT_EQ(notices, 0);
  EXPECT_EQ(textForm(Status::stopped), "BlueprintRuntimeSessionStatus.stopped");
}

TEST_F(BlueprintRuntimeSessionServiceTest, StopAndResetLeaveTheirSnapshotsWhateverCameBefore) {
  session.snapshotValue().set({"bp", "Cross", Status::stopped, 5, "running"});
  session.stopSession();
  const BlueprintRuntimeSessionSnapshot stopped{{}, {}, Status::stopped, 0, {}};
  EXPECT_EQ(session.snapshot(), stopped);
  session.resetSession();
  EXPECT_EQ(session.snapshot(), BlueprintRuntimeSessionSnapshot::idle());
  EXPECT_EQ(notices, 3);
}

}  // namespace
}  // namespace kw
