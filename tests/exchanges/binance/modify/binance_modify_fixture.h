/*
 * Puts an order service on a manual clock and connects it to adapters that record calls instead of
 * reaching an exchange, so tests can drive Binance's modify paths and look at what would have been
 * sent. A test builds a row with moveRow, places it in the list from listOf, turns it into a move
 * with context and runs that through paths() or the service. Scripted answers go in through the
 * adapter's amendAnswer field, and the requests come back out of its vectors. The account list is
 * shared by the whole program, so the fixture fills it on construction and clears it on
 * destruction.
 */
#pragma once

#include "exchanges/binance/modify/binance_modify_paths_of.h"

#include "common/values/app_constants.h"
#include "foundation/async.h"
#include "foundation/diagnostics.h"
#include "foundation/scheduler.h"
#include "services/order/cues/order_cues_fixture.h"
#include "common/models/order_rows.h"
#include "support/await_sync.h"
#include "support/scoped_locale.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace kw::test {

// Must agree with the id 1 of the account the fixture assigns, because rows and contexts both name
// their account by this key.
inline const QString kMoveAccountKey = QStringLiteral("id:1");
// The fixture's destructor searches the diagnostics for this key and the secret, so both have to
// be texts that no ordinary log line contains.
inline const QString kMoveApiKey = QStringLiteral("binance-move-key-7c41");
inline const QString kMoveSecret = QStringLiteral("binance-move-secret-e09a");

// A Binance adapter of one market whose one-request modify answers what the
// test scripts (none: the market has no such request) and records every
// request; cancels and placements are recorded and succeed.
class RecordingBinanceMoveAdapter : public OrderPlatformAdapter {
 public:
  QString platform() const override { return QStringLiteral("Binance"); }
  QCoro::Task<OrderResult> submitOrder(OrderAccount, OrderRequest request) override {
    submitted.push_back(request);
    co_return OrderResult::ok(QStringLiteral("Binance"), Value::object({{QStringLiteral("orderId"), 900}}),
                              QStringLiteral("900"));
  }
  QCoro::Task<Value> cancelOrderByContext(OrderAccount, Value order, TradePlatformService&) override {
    cancelled.push_back(order);
    co_return Value::object({{QStringLiteral("success"), true}});
  }
  QCoro::Task<std::optional<LimitOrderAmendAnswer>> amendLimitOrderByWs(OrderAccount account,
                                                                        LimitOrderAmend amend) override {
    amends.push_back(amend);
    accountKeys.push_back(account.accountKey);
    // The script is read but not used up, so one assignment answers each later amend until a test
    // changes it.
    const std::optional<LimitOrderAmendAnswer> answer = amendAnswer;
    co_return answer;
  }

  std::optional<LimitOrderAmendAnswer> amendAnswer;
  std::vector<LimitOrderAmend> amends;
  // Runs parallel to amends: entry i of both comes from the same call.
  QStringList accountKeys;
  std::vector<OrderRequest> submitted;
  std::vector<Value> cancelled;
};

inline Value moveRow(std::initializer_list<std::pair<QString, Value>> fields) {
  Value row = Value::object({{QStringLiteral("accountKey"), kMoveAccountKey},
                             {QStringLiteral("platform"), QStringLiteral("Binance")},
                             {QStringLiteral("symbol"), QStringLiteral("BTCUSDT")}});
  // Inserted after the defaults, so a caller's value wins: passing accountKey "id:2" makes a row
  // of another account.
  for (const auto& [key, value] : fields) row.insert(key, value);
  return row;
}

inline LimitOrderAmendAnswer amendAnswer(bool success, OrderWsDelivery delivery,
                                         std::optional<Value> raw = std::nullopt,
                                         std::optional<double> sentPrice = std::nullopt, const QString& message = {}) {
  LimitOrderAmendAnswer answer;
  // The message counts only for a failure; a success drops it. The delivery is set apart from the
  // result, so a failure can be paired with any delivery state.
  answer.result = success ? OrderResult::ok(QStringLiteral("Binance"), raw, QStringLiteral("ws-1"))
                          : OrderResult::fail(message, QStringLiteral("Binance"), QStringLiteral("ws-1"), raw);
  answer.delivery = delivery;
  answer.sentPrice = sentPrice;
  return answer;
}

// The order service on the manual clock with one Binance account, a
// recording Binance adapter for each market and Binance's modify paths.
class BinanceMoveFixture : public ::testing::Test {
 protected:
  BinanceMoveFixture() {
    // The paths are made on first use and binancePathsOf dereferences them, so the registrations
    // have to be in place before a test calls paths().
    installBinanceModifyPaths(registrations);
    AppConstants::apiAccount().assign({Value::object({{QStringLiteral("id"), 1},
                                                      {QStringLiteral("platform"), QStringLiteral("Binance")},
                                                      {QStringLiteral("status"), 1},
                                                      {QStringLiteral("apiKey"), kMoveApiKey},
                                                      {QStringLiteral("apiSecret"), kMoveSecret}})});
    service.registerAdapter(futures, OrderMarketType::futures);
    service.registerAdapter(spot, OrderMarketType::spot);
  }
  ~BinanceMoveFixture() override {
    AppConstants::apiAccount().clear();
    // Checked here so that every test built on the fixture also proves that neither credential was
    // logged.
    EXPECT_FALSE(diagnostics.joined().contains(kMoveApiKey));
    EXPECT_FALSE(diagnostics.joined().contains(kMoveSecret));
  }

  // A move as the limit-price entry hands it on, for the row as listed.
  TradeLineLimitModifyContext context(const Value& order, bool isFutures, double newPrice) const {
    TradeLineLimitModifyContext c;
    c.accountKey = kMoveAccountKey;
    c.account = AppConstants::apiAccount().items().front();
    c.order = order;
    c.newPrice = newPrice;
    c.isFutures = isFutures;
    c.symbol = OrderRows::text(order.value(QStringLiteral("symbol")));
    c.platform = QStringLiteral("Binance");
    c.platformUpper = QStringLiteral("BINANCE");
    c.typeUpper = OrderRows::upperText(order.value(QStringLiteral("type")));
    // A positive baseQty wins, otherwise qty is used: a row with only qty 0.5 moves 0.5.
    const double baseQty = OrderRows::toDouble(order.value(QStringLiteral("baseQty")));
    c.quantity = baseQty > 0 ? baseQty : OrderRows::toDouble(order.value(QStringLiteral("qty")));
    // Any side other than SELL, a missing one included, becomes a buy.
    c.side = OrderRows::upperText(order.value(QStringLiteral("side"))) == QLatin1String("SELL") ? OrderSide::sell
                                                                                                : OrderSide::buy;
    c.timeInForce = QStringLiteral("GTC");
    c.positionSide = OrderRows::text(order.value(QStringLiteral("positionSide")));
    return c;
  }
  ObservableList<Value>& listOf(bool isFutures) {
    return isFutures ? service.futuresOpenOrders : service.spotOpenOrders;
  }
  RecordingBinanceMoveAdapter& adapterOf(bool isFutures) { return isFutures ? *futures : *spot; }
  BinanceModifyPaths& paths() { return binancePathsOf(service); }

  // Members are built in this order and destroyed in reverse, so the clock, locale and diagnostics
  // are in place for the service's whole life.
  ScopedManualTime time;
  ScopedLocale locale{kLocaleEnUs};
  CapturedDiagnostics diagnostics;
  std::vector<AudioCue> cues;
  ScopedCueListAudio audio{cues};
  ScopedRegistrations registrations;
  OrderService service;
  std::shared_ptr<RecordingBinanceMoveAdapter> futures = std::make_shared<RecordingBinanceMoveAdapter>();
  std::shared_ptr<RecordingBinanceMoveAdapter> spot = std::make_shared<RecordingBinanceMoveAdapter>();
};

}  // namespace kw::test
