#pragma once

#include "exchanges/bybit/by_bit_service.h"
#include "foundation/diagnostics.h"
#include "foundation/scheduler.h"
#include "foundation/service_registry.h"
#include "services/settings/config_service.h"
#include "services/transport/http_service.h"
#include "services/transport/http_test_support.h"
#include "support/await_sync.h"
#include "support/bybit/bybit_imitation.h"
#include "support/loopback.h"
#include "support/scoped_env.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace kw::test {

// The Bybit imitation behind the exchange table, a fresh registry with an
// HTTP client that reads no proxy, the settings, and manual time for the
// client's waits. A derived fixture's SetUp calls this one first, its
// TearDown this one last.
class BybitRestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    http = &putIsolatedHttpService();
    config = &ServiceRegistry::instance().put(std::make_unique<ConfigService>());
    setTime(&time, &time);
    awaitSync(http->init());
    env.emplace(bybit.endpointEnvironment());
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

  // Loopback I/O lands (socket frames, requests until answered); manual
  // time moves by stepMs only once nothing is on the wire, at most 400 times.
  bool settle(const std::function<bool()>& done, qint64 stepMs = 10) {
    for (int i = 0; i < 400 && !done(); ++i) {
      pumpUntilQuiet(done, [&] { return http->requestsInFlight() > 0; });
      if (done()) break;
      time.advance(stepMs);
    }
    return done();
  }

  // The one printed line that begins with prefix, or every line when there
  // is not exactly one.
  QString lineStarting(const QString& prefix) const {
    QStringList found;
    for (const QString& line : printed.lines())
      if (line.startsWith(prefix)) found.append(line);
    return found.size() == 1 ? found.first() : QStringLiteral("lines: ") + printed.joined();
  }

  ManualScheduler time;
  BybitImitation bybit;
  std::optional<ScopedEnv> env;
  HttpService* http = nullptr;
  ConfigService* config = nullptr;
  CapturedDiagnostics printed;
};

}  // namespace kw::test
