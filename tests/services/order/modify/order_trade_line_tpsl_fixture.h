#pragma once

#include "services/order/order_lists_fixture.h"

#include "common/values/app_constants.h"
#include "exchanges/bybit/bybit_service.h"
#include "common/models/order_rows.h"
#include "services/order/positions/order_position_tpsl_updates.h"
#include "services/platform/landed_exchanges.h"
#include "support/await_sync.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace kw::test {

inline QCoro::Task<Value> answerNow(Value answer) { co_return answer; }

// One exchange market's order adapter that records every submit and cancel,
// in the order they came, into a log the test shares between adapters.
// Cancels answer {"orderId": ...} unless the test scripts an answer for the
// row's first id; a gate, when set, holds each cancel until released.
class RecordingOrderAdapter : public OrderPlatformAdapter {
 public:
  RecordingOrderAdapter(QString platform, QString market, QStringList& log)
      : platform_(std::move(platform)), market_(std::move(market)), log_(log) {}
  QString platform() const override { return platform_; }

  QCoro::Task<OrderResult> submitOrder(OrderAccount, OrderRequest request) override {
    submits.push_back(request);
    log_.push_back(market_ + QStringLiteral(":submit:") + request.clientOrderId.value_or(QString()));
    OrderResult result = submitResult;
    co_return result;
  }
  QCoro::Task<Value> cancelOrderByContext(OrderAccount, Value order, TradePlatformService&) override {
    const QString id = OrderRows::firstText(order, {"algoId", "orderId", "clientAlgoId", "clientOrderId"});
    cancels.push_back(order);
    log_.push_back(market_ + QStringLiteral(":cancel:") + id);
    if (gate) {
      const Completion held = *gate;
      co_await held.wait();
    }
    const auto scripted = cancelAnswers.find(id);
    Value answer = scripted == cancelAnswers.end() ? Value::object({{QStringLiteral("orderId"), id}}) : scripted->second;
    co_return answer;
  }

  std::vector<OrderRequest> submits;
  std::vector<Value> cancels;
  std::map<QString, Value> cancelAnswers;
  OrderResult submitResult = OrderResult::ok(QStringLiteral("Binance"), Value::map(), QStringLiteral("new-1"));
  std::optional<Completion> gate;

 private:
  QString platform_;
  QString market_;
  QStringList& log_;
};

// Bybit's position trading stop, answering what the test sets.
class TradingStopExchange : public ListsFakeExchange, public PositionTradingStop {
 public:
  TradingStopExchange() : ListsFakeExchange(QStringLiteral("ByBit")) {}
  QCoro::Task<Value> updateFuturesPositionTpSl(SecretText, SecretText, QString symbol, std::optional<double> takeProfit,
                                               std::optional<double> stopLoss, QString, QString positionSide,
                                               QString) override {
    sent.push_back(symbol + u'|' + positionSide + QStringLiteral("|tp=") +
                   (takeProfit ? QString::number(*takeProfit) : QStringLiteral("-")) + QStringLiteral("|sl=") +
                   (stopLoss ? QString::number(*stopLoss) : QStringLiteral("-")));
    Value answer = reply;
    co_return answer;
  }
  QStringList sent;
  Value reply = Value::object({{QStringLiteral("success"), true}});
};

// The order service on the manual clock with stored accounts "id:1"
// Binance, "id:2" ByBit, "id:3" OKX, "id:4" Bitget, "id:5" HTX, "id:6"
// without a platform, "id:7" Kraken and "id:8" "binance"; recording Binance
// adapters for both markets; hooks that record the refreshes and the order
// list cancels; the exchanges' modify paths as start-up installs them.
class TpSlMoveFixture : public OrderListsFixture {
 protected:
  TpSlMoveFixture() {
    installLandedModifyPaths(registrations);
    ValueList accounts;
    int id = 1;
    for (const char* platform : {"Binance", "ByBit", "OKX", "Bitget", "HTX", "", "Kraken", "binance"}) {
      Value account = Value::object({{QStringLiteral("id"), id++},
                                     {QStringLiteral("apiKey"), kListsApiKey},
                                     {QStringLiteral("apiSecret"), kListsSecret}});
      if (*platform) account.insert(QStringLiteral("platform"), QString::fromLatin1(platform));
      accounts.push_back(account);
    }
    AppConstants::apiAccount().assign(accounts);
    auto stop = std::make_unique<TradingStopExchange>();
    tradingStop = stop.get();
    exchanges[QStringLiteral("ByBit")] = std::move(stop);
    service.registerAdapter(futures, OrderMarketType::futures);
    service.registerAdapter(spot, OrderMarketType::spot);
    OrderService::ListHooks hooks;
    hooks.scheduleFuturesOpenOrdersRefresh = [this](const QString& key, bool) { futuresRefreshes.push_back(key); };
    hooks.refreshSpotOrdersAfterCancel = [this](const OrderAccount& a) { spotRefreshes.push_back(a.accountKey); };
    hooks.cancelBinanceSpotOrderList = [this](OrderAccount, QString symbol, QString listId, QString listClientId) {
      log.push_back(QStringLiteral("list:cancel:") + QStringList{symbol, listId, listClientId}.join(u'|'));
      return answerNow(listCancelAnswer);
    };
    service.setListHooks(hooks);
  }
  ~TpSlMoveFixture() override { AppConstants::apiAccount().clear(); }

  OrderResult move(const QString& key, bool isFutures, bool isPosition, bool isTakeProfit, const Value& row,
                   double price) {
    return awaitSync(service.modifyTpSlPriceByAccountKeyImpl(key, isFutures, isPosition, isTakeProfit, row, price));
  }
  // Starts a move that may wait on a held cancel; the result lands later.
  std::shared_ptr<std::optional<OrderResult>> startMove(const QString& key, bool isFutures, bool isPosition,
                                                        bool isTakeProfit, const Value& row, double price) {
    auto out = std::make_shared<std::optional<OrderResult>>();
    auto run = [](OrderService& s, QString k, bool f, bool p, bool tp, Value r, double np,
                  std::shared_ptr<std::optional<OrderResult>> into) -> QCoro::Task<void> {
      QCoro::Task<OrderResult> task = s.modifyTpSlPriceByAccountKeyImpl(k, f, p, tp, r, np);
      into->emplace(co_await std::move(task));
    };
    spawn(run(service, key, isFutures, isPosition, isTakeProfit, row, price, out));
    return out;
  }
  static QString messageOf(const OrderResult& result) { return result.message.value_or(QString()); }

  ScopedRegistrations registrations;
  const QString binanceKey = QStringLiteral("id:1");
  QStringList log;
  std::shared_ptr<RecordingOrderAdapter> futures =
      std::make_shared<RecordingOrderAdapter>(QStringLiteral("Binance"), QStringLiteral("futures"), log);
  std::shared_ptr<RecordingOrderAdapter> spot =
      std::make_shared<RecordingOrderAdapter>(QStringLiteral("Binance"), QStringLiteral("spot"), log);
  TradingStopExchange* tradingStop = nullptr;
  QStringList futuresRefreshes;
  QStringList spotRefreshes;
  Value listCancelAnswer = Value::object({{QStringLiteral("orderListId"), 1}, {QStringLiteral("listStatusType"), QStringLiteral("ALL_DONE")}});
};

}  // namespace kw::test
