#pragma once

#include "foundation/method_channel.h"
#include "foundation/service_registry.h"
#include "support/await_sync.h"
#include "support/event_turns.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

namespace kw::testing {

template <class T>
T await(QCoro::Task<T> task) {
  return test::awaitSync(std::move(task));
}

// The services that talk to the runner over a method channel: every test
// starts and ends with an empty registry and no handler on those channels.
class ChannelServiceTest : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }

  static void reset() {
    ServiceRegistry::instance().reset();
    for (const char* channel : {"jov_view/window_control", "jov_view/system_keep_alive"}) {
      defaultMessenger().setMessageHandler(QString::fromLatin1(channel), {});
      platformMessenger().setMessageHandler(QString::fromLatin1(channel), {});
    }
  }
};

}  // namespace kw::testing
