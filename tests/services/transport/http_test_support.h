#pragma once

#include "foundation/scheduler.h"
#include "foundation/service_registry.h"
#include "services/transport/http_service.h"
#include "services/transport/proxy_resolver.h"
#include "services/transport/system_proxy_reader.h"
#include "support/await_sync.h"
#include "support/loopback.h"
#include "support/scoped_env.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QMap>
#include <QString>

#include <exception>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <type_traits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// Helpers of the HTTP client and proxy tests.
namespace kw::test {

// A task started now whose end a test waits for while it moves manual time.
template <class T>
struct Pending {
  std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
  std::exception_ptr error;
  bool done = false;
};

template <class T>
QCoro::Task<void> collectInto(QCoro::Task<T> task, std::shared_ptr<Pending<T>> out) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(task);
      out->value.emplace(true);
    } else {
      out->value.emplace(co_await std::move(task));
    }
  } catch (...) {
    out->error = std::current_exception();
  }
  out->done = true;
}

template <class T>
std::shared_ptr<Pending<T>> launch(QCoro::Task<T> task) {
  auto pending = std::make_shared<Pending<T>>();
  auto running = collectInto(std::move(task), pending);
  (void)running;  // frees itself when it ends
  return pending;
}

// Lets loopback I/O land until the task ends or, with nothing on the wire
// (no request in flight, no socket frame on its way), waits on manual time;
// then moves time on by stepMs, until the task ends. Returns the manual time
// that passed.
template <class T>
qint64 runToEnd(const std::shared_ptr<Pending<T>>& pending, ManualScheduler& manual, const HttpService& http,
                qint64 stepMs = 100, int maxSteps = 2000) {
  const qint64 start = manual.nowMs();
  for (int i = 0; i < maxSteps && !pending->done; ++i) {
    pumpUntilQuiet([&] { return pending->done; },
                   [&] { return http.requestsInFlight() > 0 || manual.pendingCount() == 0; });
    if (pending->done) break;
    manual.advance(stepMs);
  }
  return manual.nowMs() - start;
}

// The task's answer once it has ended; its error rethrown.
template <class T>
T resultOf(const std::shared_ptr<Pending<T>>& pending) {
  if (!pending->done) throw std::runtime_error("the task has not ended");
  if (pending->error) std::rethrow_exception(pending->error);
  if constexpr (!std::is_void_v<T>) return std::move(*pending->value);
}

// Runs the task over loopback I/O and manual time to its end; its answer,
// or its error rethrown.
template <class T>
T runToResult(QCoro::Task<T> task, ManualScheduler& manual, const HttpService& http) {
  auto pending = launch(std::move(task));
  runToEnd(pending, manual, http);
  return resultOf(pending);
}

// Proxy inputs with no process environment and no system settings unless
// the test gives them.
inline ProxyInputs isolatedInputs(QString setting = {}, QMap<QString, QString> env = {}, bool useSystem = true) {
  ProxyInputs in;
  in.proxySetting = [setting] { return setting; };
  in.useSystemProxy = [useSystem] { return useSystem; };
  in.environment = [env](const char* name) { return env.value(QString::fromLatin1(name)); };
  return in;
}

// A started client that sees no proxy settings of this machine, only the
// user's proxy setting given.
inline std::unique_ptr<HttpService> isolatedHttpService(QString proxySetting = {}) {
  auto service = std::make_unique<HttpService>();
  service->proxyResolver().setInputs(isolatedInputs(std::move(proxySetting)));
  service->proxyResolver().setSystemProxyReader(nullptr);
  awaitSync(service->init());
  return service;
}

// A fresh registry holding one HttpService that reads no proxy from the
// process environment or the system.
inline HttpService& putIsolatedHttpService() {
  ServiceRegistry::instance().reset();
  HttpService& http = ServiceRegistry::instance().put(std::make_unique<HttpService>());
  http.proxyResolver().setInputs(isolatedInputs());
  http.proxyResolver().setSystemProxyReader(nullptr);
  return http;
}

// System settings a test scripts; counts how often they were read.
class FakeSystemProxyReader final : public SystemProxyReader {
 public:
  struct State {
    std::optional<SystemProxyInfo> answer;
    bool fails = false;
    int reads = 0;
  };
  explicit FakeSystemProxyReader(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::optional<SystemProxyInfo> read() override {
    ++state_->reads;
    if (state_->fails) throw std::runtime_error("settings unreadable");
    return state_->answer;
  }

 private:
  std::shared_ptr<State> state_;
};


}  // namespace kw::test
