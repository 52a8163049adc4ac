#pragma once

#include "exchanges/bybit/bybit_service.h"
#include "services/order/cues/order_cues_fixture.h"
#include "services/platform/landed_exchanges.h"
#include "support/await_sync.h"

#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace kw::test {

// An exchange market's order adapter that keeps every cancel row and every
// placed request, answers as the test says, and can hold a cancel until the
// test lets it answer.
class ModifyRecordingAdapter : public OrderPlatformAdapter {
 public:
  ModifyRecordingAdapter(QString platform, OrderMarketType market) : platform_(std::move(platform)), market_(market) {}
  QString platform() const override { return platform_; }

  QCoro::Task<OrderResult> submitOrder(OrderAccount, OrderRequest request) override {
    submits.push_back(request);
    if (submitAnswer) co_return *submitAnswer;
    co_return OrderResult::ok(platform_, placedRaw, QStringLiteral("placed-1"));
  }
  QCoro::Task<Value> cancelOrderByContext(OrderAccount, Value order, TradePlatformService&) override {
    cancels.push_back(order);
    if (cancelGate) {
      const Completion gate = *cancelGate;
      co_await gate.wait();
    }
    if (cancelAnswer) co_return *cancelAnswer;
    co_return Value::object({{QStringLiteral("success"), true},
                             {QStringLiteral("orderId"), OrderRows::text(order.value(QStringLiteral("orderId")))}});
  }

  // The one-request modify: by default its frame never leaves (no order
  // socket), so a move goes on to cancel and resubmit.
  QCoro::Task<std::optional<LimitOrderAmendAnswer>> amendLimitOrderByWs(OrderAccount, LimitOrderAmend amend) override {
    amends.push_back(amend);
    if (amendAnswer) co_return *amendAnswer;
    co_return LimitOrderAmendAnswer{OrderResult::fail(QStringLiteral("no order socket"), platform_, QStringLiteral("r-1")),
                                    OrderWsDelivery::notSent};
  }

  OrderMarketType market() const { return market_; }

  std::vector<Value> cancels;
  std::vector<OrderRequest> submits;
  std::vector<LimitOrderAmend> amends;
  std::optional<LimitOrderAmendAnswer> amendAnswer;
  std::optional<Value> cancelAnswer;       // default: a success naming the order
  std::optional<OrderResult> submitAnswer;  // default: a success with placedRaw
  Value placedRaw = Value::object({{QStringLiteral("orderId"), QStringLiteral("placed-1")}});
  std::optional<Completion> cancelGate;

 private:
  QString platform_;
  OrderMarketType market_;
};

// The order service with one stored account per exchange ("id:1" Binance,
// "id:2" OKX, "id:3" Bitget, "id:4" ByBit, "id:5" HTX), a recording adapter
// for each exchange and market, hooks that keep the refreshes asked for,
// and the exchanges' modify paths as start-up installs them.
class OrderModifyFixture : public OrderCuesFixture {
 protected:
  OrderModifyFixture() {
    installLandedModifyPaths(registrations);
    for (const char* name : {"Binance", "OKX", "Bitget", "ByBit", "HTX"}) {
      for (OrderMarketType market : {OrderMarketType::spot, OrderMarketType::futures}) {
        auto adapter = std::make_shared<ModifyRecordingAdapter>(QString::fromLatin1(name), market);
        adapters.push_back(adapter);
        service.registerAdapter(adapter, market);
      }
    }
    OrderService::ListHooks hooks;
    hooks.scheduleFuturesOpenOrdersRefresh = [this](const QString& key, bool) { futuresRefreshes.push_back(key); };
    hooks.refreshSpotOrdersAfterCancel = [this](const OrderAccount& a) { spotRefreshes.push_back(a.accountKey); };
    service.setListHooks(hooks);
    // The accounts carry credentials, which no line of a move may print
    // (the lists fixture checks its diagnostics when it ends).
    ValueList accounts;
    for (Value account : AppConstants::apiAccount().items()) {
      account = account.shallowCopy();
      account.insert(QStringLiteral("apiKey"), kListsApiKey);
      account.insert(QStringLiteral("apiSecret"), kListsSecret);
      accounts.push_back(account);
    }
    AppConstants::apiAccount().assign(accounts);
  }

  ModifyRecordingAdapter& adapter(const QString& platform, bool futures) {
    const OrderMarketType market = futures ? OrderMarketType::futures : OrderMarketType::spot;
    for (const auto& a : adapters) {
      if (a->platform().toUpper() == platform.toUpper() && a->market() == market) return *a;
    }
    throw std::runtime_error("no such adapter");
  }
  // Cancels and placements sent to any exchange.
  size_t sentCount() const {
    size_t sent = 0;
    for (const auto& a : adapters) sent += a->cancels.size() + a->submits.size();
    return sent;
  }
  OrderResult move(const QString& accountKey, bool futures, const Value& order, double price) {
    return awaitSync(service.modifyLimitOrderPriceByAccountKeyImpl(accountKey, futures, order, price));
  }
  static QString messageOf(const OrderResult& result) { return result.message.value_or(QString()); }

  ScopedRegistrations registrations;
  std::vector<std::shared_ptr<ModifyRecordingAdapter>> adapters;
  QStringList futuresRefreshes;
  QStringList spotRefreshes;
};

}  // namespace kw::test
