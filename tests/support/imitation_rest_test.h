#pragma once

#include "foundation/diagnostics.h"
#include "foundation/scheduler.h"
#include "foundation/service_registry.h"
#include "services/settings/config_service.h"
#include "services/transport/http_service.h"
#include "services/transport/http_test_support.h"
#include "support/await_sync.h"
#include "support/loopback.h"
#include "support/scoped_env.h"

#include <gtest/gtest.h>

#include <optional>

namespace kw::test {

// An exchange's imitation behind the exchange table, a fresh registry with
// an HTTP client that reads no proxy and the settings, and manual time for
// the client's waits. A derived fixture's SetUp calls this one first, its
// TearDown this one last.
template <class Imitation>
class ImitationRestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    http = &putIsolatedHttpService();
    config = &ServiceRegistry::instance().put(std::make_unique<ConfigService>());
    setTime(&time, &time);
    awaitSync(http->init());
    env.emplace(imitation.endpointEnvironment());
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

  // The one printed line that begins with prefix, or every line when there
  // is not exactly one.
  QString lineStarting(const QString& prefix) const {
    QStringList found;
    for (const QString& line : printed.lines())
      if (line.startsWith(prefix)) found.append(line);
    return found.size() == 1 ? found.first() : QStringLiteral("lines: ") + printed.joined();
  }

  ManualScheduler time;
  Imitation imitation;
  std::optional<ScopedEnv> env;
  HttpService* http = nullptr;
  ConfigService* config = nullptr;
  CapturedDiagnostics printed;
};

}  // namespace kw::test
