#include "services/market_data/posted_broadcast.h"

#include "foundation/scheduler.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

class PostedBroadcastTest : public ::testing::Test {
 protected:
  void SetUp() override {
    broadcast.stream().listen({[this](const int& v) {
                                 received.push_back(v);
                                 if (v == 2) broadcast.add(20);  // added while delivering
                               },
                               {}, [this] { ended = true; }},
                              listener);
  }
  ScopedManualTime time;
  PostedBroadcast<int> broadcast;
  Lifetime listener;
  std::vector<int> received;
  bool ended = false;
};

TEST_F(PostedBroadcastTest, DeliversAfterTheCurrentStepInTheOrderAdded) {
  broadcast.add(1);
  broadcast.add(2);
  broadcast.add(3);
  EXPECT_TRUE(received.empty());
  EXPECT_EQ(time->pendingCount(), 1u) << "one posted batch";
  time->runPending();
  EXPECT_EQ(received, (std::vector<int>{1, 2, 3, 20}));
}

TEST_F(PostedBroadcastTest, CloseDropsWhatWaitsAndEndsTheListeners) {
  broadcast.add(1);
  broadcast.close();
  EXPECT_TRUE(ended);
  broadcast.add(2);
  time->runPending();
  EXPECT_TRUE(received.empty());
}

TEST_F(PostedBroadcastTest, NothingRunsAfterItIsGone) {
  {
    PostedBroadcast<int> shortLived;
    shortLived.add(1);
  }
  EXPECT_EQ(time->pendingCount(), 0u);
}

}  // namespace
}  // namespace kw
