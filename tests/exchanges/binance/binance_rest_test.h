#pragma once

#include "foundation/scheduler.h"
#include "foundation/service_registry.h"
#include "blueprint_app/services/mounts/blueprint_work_offload.h"
#include "services/database/database_service.h"
#include "services/transport/http_service.h"
#include "services/transport/http_test_support.h"
#include "support/await_sync.h"
#include "support/binance/binance_imitation.h"
#include "support/loopback.h"

#include <gtest/gtest.h>

#include <optional>

namespace kw::test {

// A spot buy of 1 BTCUSDT at 100 with its stop-loss at 90, as the
// parameters of one OTO list; its ids are `name` + "_list", "_main", "_sl".
inline BinanceParams spotOtoBuyList(const QString& name) {
  return {{QStringLiteral("symbol"), QStringLiteral("BTCUSDT")},
          {QStringLiteral("listClientOrderId"), name + QStringLiteral("_list")},
          {QStringLiteral("workingType"), QStringLiteral("LIMIT")},
          {QStringLiteral("workingSide"), QStringLiteral("BUY")},
          {QStringLiteral("workingPrice"), QStringLiteral("100")},
          {QStringLiteral("workingQuantity"), QStringLiteral("1")},
          {QStringLiteral("workingTimeInForce"), QStringLiteral("GTC")},
          {QStringLiteral("workingClientOrderId"), name + QStringLiteral("_main")},
          {QStringLiteral("pendingType"), QStringLiteral("STOP_LOSS")},
          {QStringLiteral("pendingSide"), QStringLiteral("SELL")},
          {QStringLiteral("pendingQuantity"), QStringLiteral("1")},
          {QStringLiteral("pendingStopPrice"), QStringLiteral("90")},
          {QStringLiteral("pendingClientOrderId"), name + QStringLiteral("_sl")}};
}

// The Binance imitation behind the exchange table, a fresh registry with an
// HTTP client that reads no proxy, and manual time for the client's waits.
// A derived fixture's SetUp calls this one first, its TearDown this one last.
class BinanceRestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    http = &putIsolatedHttpService();
    setTime(&time, &time);
    awaitSync(http->init());
    env.emplace(binance.endpointEnvironment());
  }
  void TearDown() override {
    env.reset();
    pumpPending();
    ServiceRegistry::instance().reset();
    setTime(nullptr, nullptr);
  }

  // Runs a task over loopback I/O and manual time to its end.
  template <class T>
  T run(QCoro::Task<T> task) {
    return runToResult(std::move(task), time, *http);
  }

  // Runs a task over loopback I/O, moving manual time on by a second
  // whenever it waits, up to 30 s: a socket reply that never comes meets
  // the 8 s limit there.
  template <class T>
  T runBySeconds(QCoro::Task<T> task) {
    auto pending = launch(std::move(task));
    settleOnManualTime(time, [&] { return pending->done; }, 1000, 30, [&] { return atWork(); });
    return resultOf(pending);
  }
  // Work on other threads that manual time waits for: requests on the wire,
  // statements of a database the test registered, strategy steps and files
  // on their pools.
  bool atWork() const {
    if (http->requestsInFlight() > 0 || workOnPoolsInFlight() > 0) return true;
    const DatabaseService* database = tryFind<DatabaseService>();
    return database && database->jobsInFlight() > 0;
  }

  ManualScheduler time;
  BinanceImitation binance;
  std::optional<ScopedEnv> env;
  HttpService* http = nullptr;
};

}  // namespace kw::test
