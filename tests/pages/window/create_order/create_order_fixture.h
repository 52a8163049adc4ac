#pragma once

// A small world for the order window's controller: settings with the
// symbol catalogs, the order configuration, the account list, the market
// list and the trade hub, the order service with recording adapters, an
// OKX service whose spot maximum-size answers the test gives, recorded
// alerts and manual time.

#include "common/i18n/translation.h"
#include "common/models/agg_trade_payload.h"
#include "common/utils/app_alert_dialog.h"
#include "common/utils/utility_service_bridge.h"
#include "common/values/app_constants.h"
#include "foundation/scheduler.h"
#include "foundation/service_registry.h"
#include "pages/window/create_order/create_order_controller.h"
#include "services/accounts/api_account_service.h"
#include "services/market_data/stream_service.h"
#include "services/market_data/web_socket_stream_service.h"
#include "services/order/order_service.h"
#include "services/platform/order_platform_adapter.h"
#include "services/platform/unavailable_trade_platform_service.h"
#include "services/settings/config_service.h"
#include "services/settings/order_config_service.h"
#include "support/recorded_alerts.h"
#include "support/scoped_locale.h"

#include <gtest/gtest.h>

#include <coroutine>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace kw::test {

// Records every order and order-context preload of one exchange and market.
class RecordingOrderAdapter : public OrderPlatformAdapter {
 public:
  struct Preload {
    OrderAccount account;
    std::optional<double> leverage;
    OrderMarketType market;
    QString symbol;
  };

  RecordingOrderAdapter(QString platform, OrderMarketType market) : platform_(std::move(platform)), market_(market) {}
  QString platform() const override { return platform_; }
  OrderMarketType market() const { return market_; }

  QCoro::Task<OrderResult> submitOrder(OrderAccount account, OrderRequest request) override {
    accounts.push_back(account);
    requests.push_back(request);
    co_return answer;
  }
  QCoro::Task<Value> cancelOrderByContext(OrderAccount, Value, TradePlatformService&) override { co_return Value(); }
  QCoro::Task<void> preloadOrderContext(OrderAccount account, std::optional<double> leverage, OrderMarketType market,
                                        QString symbol) override {
    preloads.push_back({std::move(account), leverage, market, std::move(symbol)});
    co_return;
  }

  OrderResult answer = OrderResult::ok(QString(), Value::object({{QStringLiteral("orderId"), 1}}), QStringLiteral("r1"));
  std::vector<OrderAccount> accounts;
  std::vector<OrderRequest> requests;
  std::vector<Preload> preloads;

 private:
  QString platform_;
  OrderMarketType market_;
};

// The OKX service as far as the order window asks it: the spot maximum
// size, each request held until the test answers it.
class FakeOkxService : public UnavailableTradePlatformService {
 public:
  struct Request {
    QString instId;
    bool buy = false;
    bool credentialsGiven = false;
    std::optional<double> answer;
    bool answered = false;
    std::coroutine_handle<> waiter;
  };

  FakeOkxService() : UnavailableTradePlatformService(QStringLiteral("OKX"), QStringLiteral("_okx")) {}
  bool answersSpotMaxAvailSize() const override { return answers; }
  QCoro::Task<std::optional<double>> fetchSpotMaxAvailSize(SecretText apiKey, SecretText, SecretText apiSecret,
                                                           QString instId, bool buy) override {
    auto request = std::make_shared<Request>();
    request->instId = instId;
    request->buy = buy;
    request->credentialsGiven = !apiKey.isEmpty() && !apiSecret.isEmpty();
    requests.push_back(request);
    struct Wait {
      Request* request;
      bool await_ready() const { return request->answered; }
      void await_suspend(std::coroutine_handle<> handle) { request->waiter = handle; }
      void await_resume() const {}
    };
    co_await Wait{request.get()};
    co_return request->answer;
  }
  // Answers the i-th request (in the order asked).
  void answer(size_t i, std::optional<double> value) {
    Request& request = *requests.at(i);
    request.answer = value;
    request.answered = true;
    if (auto handle = std::exchange(request.waiter, {})) handle.resume();
  }
  // Lets every unanswered request end, so no coroutine outlives a test.
  void answerRest() {
    for (size_t i = 0; i < requests.size(); ++i) {
      if (!requests[i]->answered) answer(i, std::nullopt);
    }
  }

  bool answers = true;
  std::vector<std::shared_ptr<Request>> requests;
};

class CreateOrderFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& r = ServiceRegistry::instance();
    r.reset();
    AppConstants::apiAccount().assign({});
    config = &r.put(std::make_unique<ConfigService>());
    orderConfig = &r.put(std::make_unique<OrderConfigService>());
    accounts = &r.put(std::make_unique<ApiAccountService>());
    market = &r.put(std::make_unique<StreamService>());
    hub = &r.put(std::make_unique<WebSocketStreamService>());
    orders = &r.put(std::make_unique<OrderService>());
    for (const char* platform : {"Binance", "ByBit", "OKX", "Bitget", "HTX"}) {
      for (const OrderMarketType kind : {OrderMarketType::futures, OrderMarketType::spot}) {
        auto adapter = std::make_shared<RecordingOrderAdapter>(QString::fromLatin1(platform), kind);
        orders->registerAdapter(adapter, kind);
        adapters.push_back(adapter);
      }
    }
    UtilityServiceReaders readers;
    readers.defaultDataSource = [this]() -> std::optional<QString> { return config->defaultDataSource().current(); };
    readers.tradePlatformService = [this](const QString& name) -> TradePlatformService* {
      return name == QLatin1String("OKX") ? &okx : nullptr;
    };
    UtilityServiceBridge::install(std::move(readers));
    AppAlertDialog::installPresenter(alerts);
  }

  void TearDown() override {
    if (controller) controller->onClose();
    okx.answerRest();
    controller.reset();
    AppAlertDialog::installPresenter(nullptr);
    UtilityServiceBridge::reset();
    AppConstants::apiAccount().assign({});
    ServiceRegistry::instance().reset();
  }

  // An account record; `current` makes it the logged-in one.
  static Value account(int id, const QString& platform, bool current = true, Value balance = Value()) {
    Value record = Value::object({{QStringLiteral("id"), id},
                                  {QStringLiteral("platform"), platform},
                                  {QStringLiteral("name"), QStringLiteral("acc%1").arg(id)},
                                  {QStringLiteral("isDefault"), current ? 1 : 0},
                                  {QStringLiteral("status"), current ? 1 : 0},
                                  {QStringLiteral("apiKey"), QStringLiteral("key-%1").arg(id)},
                                  {QStringLiteral("apiSecret"), QStringLiteral("secret-%1").arg(id)},
                                  {QStringLiteral("apiPassphrase"), QStringLiteral("pass-%1").arg(id)}});
    if (!balance.isNull()) record.insert(QStringLiteral("balance"), std::move(balance));
    return record;
  }
  // Logs in one account of that exchange, with the data source set to it.
  void login(const QString& platform, Value balance = Value()) {
    config->defaultDataSource().set(platform);
    AppConstants::apiAccount().assign({account(1, platform, true, std::move(balance))});
  }
  static Value balances(std::initializer_list<std::pair<const char*, Value>> entries) {
    ValueList list;
    for (const auto& [asset, amount] : entries) {
      list.push_back(Value::object({{QStringLiteral("asset"), QString::fromLatin1(asset)}, {QStringLiteral("amount"), amount}}));
    }
    return Value(std::move(list));
  }
  static Value catalogRow(const QString& platform, const QString& symbol, const QString& mode = {},
                          std::optional<double> maxLever = std::nullopt) {
    Value row = Value::object({{QStringLiteral("platform"), platform},
                               {QStringLiteral("symbol"), symbol},
                               {QStringLiteral("mode"), mode}});
    if (maxLever) row.insert(QStringLiteral("max_lever"), *maxLever);
    return row;
  }

  // A controller set up as the window's page sets it up, then registered.
  CreateOrderController& makeController(const QString& type, const QString& symbol, const QString& prefix,
                                        const QString& suffix, std::optional<double> price = std::nullopt,
                                        std::optional<QString> mode = std::nullopt) {
    if (controller) controller->onClose();
    controller = std::make_unique<CreateOrderController>();
    controller->setOrderData(price, std::move(mode), prefix, suffix, symbol, type);
    controller->resetDialogOffset();
    controller->bindManagedWindowId(QStringLiteral("w1"));
    controller->onInit();
    return *controller;
  }
  CreateOrderController& spot(std::optional<double> price = std::nullopt) {
    return makeController(QStringLiteral("Spot"), QStringLiteral("BTCUSDT"), QStringLiteral("BTC"),
                          QStringLiteral("USDT"), price);
  }
  CreateOrderController& futures(std::optional<double> price = std::nullopt,
                                 std::optional<QString> mode = QStringLiteral("USDT")) {
    return makeController(QStringLiteral("Futures"), QStringLiteral("BTCUSDT"), QStringLiteral("BTC"),
                          QStringLiteral("USDT"), price, std::move(mode));
  }

  // A trade as the hub hands it to its listeners. `sold`: the taker sold
  // (the buyer was the maker).
  void feedTrade(const QString& symbol, double price, bool sold, std::optional<QString> mode = std::nullopt) {
    hub->aggTradeStream().add(AggTradePayload{.symbol = symbol, .mode = std::move(mode), .price = price, .qty = 1,
                                              .time = clock().nowMs(), .aggressorSold = sold});
  }

  RecordingOrderAdapter& adapter(const QString& platform, OrderMarketType kind) {
    for (const auto& a : adapters) {
      if (a->platform() == platform && a->market() == kind) return *a;
    }
    throw std::logic_error("no such adapter");
  }

  ScopedManualTime time;
  ScopedLocale english{kLocaleEnUs};
  ConfigService* config = nullptr;
  OrderConfigService* orderConfig = nullptr;
  ApiAccountService* accounts = nullptr;
  StreamService* market = nullptr;
  WebSocketStreamService* hub = nullptr;
  OrderService* orders = nullptr;
  FakeOkxService okx;
  std::vector<std::shared_ptr<RecordingOrderAdapter>> adapters;
  std::shared_ptr<RecordedAlerts> alerts = std::make_shared<RecordedAlerts>();
  std::unique_ptr<CreateOrderController> controller;
};

}  // namespace kw::test
