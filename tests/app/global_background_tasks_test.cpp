#include "app_test_support.h"

#include "services/accounts/account_user_ws_service.h"
#include "services/accounts/api_key_verify_service.h"
#include "services/system/app_update_service.h"
#include "services/auth/auth_service.h"
#include "services/settings/config_service.h"
#include "services/system/system_keep_alive_service.h"
#include "services/market_data/web_socket_stream_service.h"
#include "foundation/scheduler.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <string>
#include <vector>

namespace kw {
namespace {

using testing::StartupTest;

// "task@ms since the call"
std::vector<std::string>* g_started = nullptr;
qint64 g_startMs = 0;
void started(const std::string& task) {
  if (g_started) g_started->push_back(task + "@" + std::to_string(clock().nowMs() - g_startMs));
}

struct KeepAlive : SystemKeepAliveService {
  QCoro::Task<void> start() override {
    started("keepAlive");
    co_return;
  }
};
struct Config : ConfigService {
  bool failSync = false;
  QCoro::Task<void> bootstrapSymbolCatalogFromDatabase() override {
    started("catalogFromDatabase");
    co_return;
  }
  QCoro::Task<void> syncSymbolsFromServer() override {
    started("catalogFromServer");
    co_await scheduler().delay(10);  // fails at its first wait, as a network error would
    if (failSync) throw Error(QStringLiteral("Failed host lookup: no network"));
  }
};
struct UserWs : AccountUserWsService {
  QCoro::Task<AccountUserWsService*> init() override {
    started("accountUserWs");
    co_return this;
  }
};
struct Auth : AuthService {
  void startUserInfoWatcher(bool refreshImmediately) override {
    started(refreshImmediately ? "userInfo(refresh)" : "userInfo");
  }
};
struct KeyVerify : ApiKeyVerifyService {
  QCoro::Task<void> startStatusWatcher() override {
    started("keyVerify");
    co_return;
  }
};
struct Update : AppUpdateService {
  QCoro::Task<void> startWatcher() override {
    started("updateWatcher");
    // A task that throws before its first wait fails alone, too.
    throw Error(QStringLiteral("no updater"));
    co_return;
  }
};
struct StreamHub : WebSocketStreamService {
  QCoro::Task<void> initInBackground() override {
    started("streamHub");
    co_return;
  }
};

class GlobalBackgroundTasksTest : public StartupTest {
 protected:
  void SetUp() override {
    StartupTest::SetUp();
    g_started = &log;
    g_startMs = time->nowMs();
    auto& r = ServiceRegistry::instance();
    r.put<SystemKeepAliveService>(std::make_unique<KeepAlive>());
    config = static_cast<Config*>(&r.put<ConfigService>(std::make_unique<Config>()));
    r.put<AccountUserWsService>(std::make_unique<UserWs>());
    r.put<AuthService>(std::make_unique<Auth>());
    r.put<ApiKeyVerifyService>(std::make_unique<KeyVerify>());
    r.put<AppUpdateService>(std::make_unique<Update>());
    r.put<WebSocketStreamService>(std::make_unique<StreamHub>());
  }
  void TearDown() override {
    g_started = nullptr;
    StartupTest::TearDown();
  }

  ScopedManualTime time;
  std::vector<std::string> log;
  Config* config = nullptr;
};

TEST_F(GlobalBackgroundTasksTest, StartsTheEightTasksAtTheirDelaysWithoutWaitingForThem) {
  QCoro::Task<void> scheduled = Global::startBackgroundTasks();
  EXPECT_TRUE(scheduled.isReady());
  EXPECT_TRUE(Global::backgroundTasksStarted());
  EXPECT_EQ(log, (std::vector<std::string>{"keepAlive@0", "updateWatcher@0"}));

  time->advance(2000);
  EXPECT_EQ(log, (std::vector<std::string>{"keepAlive@0", "updateWatcher@0", "catalogFromDatabase@80",
                                           "accountUserWs@120", "streamHub@120", "userInfo(refresh)@160",
                                           "catalogFromServer@180", "keyVerify@2000"}));
}

TEST_F(GlobalBackgroundTasksTest, ASecondCallStartsNothing) {
  QCoro::Task<void> first = Global::startBackgroundTasks();
  time->advance(3000);
  const auto afterFirst = log;
  QCoro::Task<void> second = Global::startBackgroundTasks();
  EXPECT_TRUE(second.isReady());
  time->advance(3000);
  EXPECT_EQ(log, afterFirst);
  EXPECT_EQ(log.size(), 8u);
}

TEST_F(GlobalBackgroundTasksTest, FailingOrMissingTasksAreDroppedSilentlyAndTheOthersRun) {
  config->failSync = true;
  ServiceRegistry::instance().remove<ApiKeyVerifyService>();  // its task fails on the look-up
  installErrorHandlers();
  CapturedDiagnostics out;

  QCoro::Task<void> scheduled = Global::startBackgroundTasks();
  time->advance(2500);

  EXPECT_EQ(log, (std::vector<std::string>{"keepAlive@0", "updateWatcher@0", "catalogFromDatabase@80",
                                           "accountUserWs@120", "streamHub@120", "userInfo(refresh)@160",
                                           "catalogFromServer@180"}));
  EXPECT_TRUE(out.lines().isEmpty()) << out.joined().toStdString();
  EXPECT_TRUE(Global::backgroundTasksStarted());
}

}  // namespace
}  // namespace kw
