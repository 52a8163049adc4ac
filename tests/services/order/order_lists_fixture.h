#pragma once

#include "exchanges/binance/binance_service.h"
#include "exchanges/htx/htx_service.h"
#include "exchanges/okx/okx_service.h"
#include "services/platform/scoped_registrations.h"
#include "services/platform/unavailable_trade_platform_service.h"
#include "services/order/order_service.h"
#include "services/transport/call_context.h"
#include "common/utils/utility_service_bridge.h"
#include "foundation/async.h"
#include "foundation/completion.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/scheduler.h"
#include "support/scoped_locale.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace kw::test {

inline const QString kListsApiKey = QStringLiteral("lists-api-key-5d21");
inline const QString kListsSecret = QStringLiteral("lists-api-secret-90be");

// An exchange service whose seven list fetches answer, fail, report an HTTP
// status or hang as the test says, counting every call.
class ListsFakeExchange : public UnavailableTradePlatformService {
 public:
  enum class Mode { answer, fail, status, hold };
  struct Script {
    ValueList rows;
    Mode mode = Mode::answer;
    int status = 0;
    Completion gate;  // released by the test for Mode::hold
  };

  explicit ListsFakeExchange(QString name) : UnavailableTradePlatformService(name, {}) {}

  // "positions", "openOrders", "historyOrders", "historyPositions",
  // "spotOpenOrders", "spotHistoryOrders", "spotTrades".
  std::map<QString, Script> scripts;
  std::map<QString, int> calls;
  std::vector<Completion> held;

  void answer(const QString& list, ValueList rows) { scripts[list] = Script{std::move(rows), Mode::answer, 0, {}}; }
  void fail(const QString& list) { scripts[list] = Script{{}, Mode::fail, 0, {}}; }
  void status(const QString& list, int code) { scripts[list] = Script{{}, Mode::status, code, {}}; }
  Completion hold(const QString& list, ValueList rows = {}) {
    scripts[list] = Script{std::move(rows), Mode::hold, 0, {}};
    held.push_back(scripts[list].gate);
    return scripts[list].gate;
  }
  // Lets every fetch held so far answer, a later script of its list or not.
  void releaseHeld() {
    for (Completion& gate : held) gate.complete();
  }

  QCoro::Task<ValueList> fetchFuturesPositions(SecretText, SecretText, SecretText, CallContext c) override {
    return run(QStringLiteral("positions"), std::move(c));
  }
  QCoro::Task<ValueList> fetchFuturesOpenOrders(SecretText, SecretText, SecretText, CallContext c) override {
    return run(QStringLiteral("openOrders"), std::move(c));
  }
  QCoro::Task<ValueList> fetchFuturesOrderHistory(SecretText, SecretText, SecretText, CallContext c) override {
    return run(QStringLiteral("historyOrders"), std::move(c));
  }
  QCoro::Task<ValueList> fetchFuturesPositionHistory(SecretText, SecretText, SecretText, CallContext c) override {
    return run(QStringLiteral("historyPositions"), std::move(c));
  }
  QCoro::Task<ValueList> fetchSpotOpenOrders(SecretText, SecretText, SecretText, CallContext c) override {
    return run(QStringLiteral("spotOpenOrders"), std::move(c));
  }
  QCoro::Task<ValueList> fetchSpotOrderHistory(SecretText, SecretText, SecretText, CallContext c) override {
    return run(QStringLiteral("spotHistoryOrders"), std::move(c));
  }
  QCoro::Task<ValueList> fetchSpotTradeHistory(SecretText, SecretText, SecretText, CallContext c) override {
    return run(QStringLiteral("spotTrades"), std::move(c));
  }

 private:
  QCoro::Task<ValueList> run(QString list, CallContext context) {
    ++calls[list];
    const Script script = scripts[list];
    switch (script.mode) {
      case Mode::answer:
        break;
      case Mode::fail:
        throw Error(QStringLiteral("connection reset"));
      case Mode::status:
        // As the exchange services do: the status goes to the probe and the
        // answer reads as empty.
        context.noteHttpErrorStatus(script.status);
        co_return ValueList{};
      case Mode::hold:
        co_await script.gate.wait();
        break;
    }
    co_return script.rows;
  }
};

// OrderService on the manual clock with the five exchanges imitated.
class OrderListsFixture : public ::testing::Test {
 protected:
  OrderListsFixture() {
    UtilityServiceReaders readers;
    readers.tradePlatformService = [this](const QString& exchange) -> TradePlatformService* {
      auto it = exchanges.find(exchange);
      return it == exchanges.end() ? nullptr : it->second.get();
    };
    UtilityServiceBridge::install(std::move(readers));
    modifyPathRegistrations.installModifyPathsOf({OkxService::platformRegistration(), HtxService::platformRegistration()});
    modifyPathRegistrations.installEntryTpSlHoldsOf({BinanceService::platformRegistration()});
    for (const char* name : {"Binance", "ByBit", "OKX", "Bitget", "HTX"}) {
      exchanges[QString::fromLatin1(name)] = std::make_unique<ListsFakeExchange>(QString::fromLatin1(name));
    }
    for (ObservableList<Value>* list : allLists()) {
      list->changes([this, list](const std::vector<Value>&) { ++notifications[list]; }, lifetime);
    }
    service.runtimeEventStream().listen([this](const OrderServiceRuntimeEvent& e) { events.push_back(e); }, lifetime);
  }
  ~OrderListsFixture() override {
    // As the registry ends a service: it closes, and the fetches still held
    // answer, so that no refresh is left suspended past the test.
    service.onClose();
    for (auto& [name, fake] : exchanges) fake->releaseHeld();
    UtilityServiceBridge::reset();
    EXPECT_FALSE(diagnostics.joined().contains(kListsApiKey));
    EXPECT_FALSE(diagnostics.joined().contains(kListsSecret));
  }

  std::vector<ObservableList<Value>*> allLists() {
    return {&service.spotOpenOrders,   &service.spotHistoryOrders,   &service.spotHistoryTrades,
            &service.futuresPositions, &service.futuresOpenOrders,   &service.futuresHistoryOrders,
            &service.futuresHistoryPositions};
  }
  ListsFakeExchange& exchange(const QString& name) { return *exchanges.at(name); }
  static OrderAccount account(const QString& platform, const QString& accountKey) {
    return OrderAccount{platform, SecretText(kListsApiKey), SecretText(kListsSecret), SecretText(), accountKey};
  }
  // Starts a refresh; the flag turns true when it completes.
  std::shared_ptr<bool> refresh(const OrderAccount& who, bool futures, RefreshOptions options = {}) {
    auto done = std::make_shared<bool>(false);
    auto run = [](OrderService& s, OrderAccount a, bool f, RefreshOptions o, std::shared_ptr<bool> flag) -> QCoro::Task<void> {
      QCoro::Task<void> task = s.refreshOrdersForAccount(std::move(a), f, o);
      co_await std::move(task);
      *flag = true;
    };
    spawn(run(service, who, futures, options, done));
    return done;
  }
  // Runs the zero-delay timers that start limited refreshes.
  void settle() { time->runPending(); }
  // The texts of one key of the account's rows in the list, in list order.
  static QStringList column(const ObservableList<Value>& list, const QString& key, const QString& accountKey = {}) {
    QStringList out;
    for (const Value& row : list.items()) {
      if (accountKey.isEmpty() || row.value(QStringLiteral("accountKey")).toString() == accountKey) {
        const Value v = row.value(key);
        out.push_back(v.isString() ? v.toString() : v.isNull() ? QString() : QString::number(v.toDouble()));
      }
    }
    return out;
  }

  ScopedManualTime time;
  ScopedLocale locale{kLocaleEnUs};
  CapturedDiagnostics diagnostics;
  std::map<QString, std::unique_ptr<ListsFakeExchange>> exchanges;
  // The exchanges' own modify paths, as start-up installs them.
  ScopedRegistrations modifyPathRegistrations;
  OrderService service;
  std::map<const ObservableList<Value>*, int> notifications;
  std::vector<OrderServiceRuntimeEvent> events;
  Lifetime lifetime;
};

inline Value row(std::initializer_list<std::pair<QString, Value>> entries) { return Value::object(entries); }

}  // namespace kw::test
