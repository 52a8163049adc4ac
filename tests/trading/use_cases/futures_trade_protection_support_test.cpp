/*
 * Checks how take-profit and stop-loss legs are recognised, found, cancelled and amended, without
 * a network or a real order service. A scripted Exchange holds the open orders and the answers to
 * give, and its ports() hands these to the support as callbacks. Most tests fill the Exchange,
 * wait for one support call to finish, then compare the ordered call log, the returned value or
 * the thrown message. The callbacks point back at the Exchange, so it has to outlive the task that
 * uses them. The last test passes no ports and empties the service registry instead.
 */
#include "trading/use_cases/futures_trade_protection_support.h"

#include "foundation/errors.h"
#include "foundation/scheduler.h"
#include "foundation/service_registry.h"
#include "support/await_sync.h"
#include "support/scoped_locale.h"

#include <gtest/gtest.h>

#include <map>

namespace kw {
namespace {

using Support = FuturesTradeProtectionSupport;

Value row(std::initializer_list<std::pair<QString, Value>> entries) { return Value::object(entries); }

// The open orders a scan reads, and what each cancel or amend answered; a
// cancel's answer is looked up by the first id of the row it got.
struct Exchange {
  ValueList openOrders;
  // An id without an entry here is cancelled successfully, so a test scripts only its refusals.
  std::map<QString, OrderResult> cancelAnswers;
  std::optional<OrderResult> amendAnswer;
  // One text per call in the order received, which lets a test check sequence and count in a
  // single comparison.
  QStringList calls;
  std::vector<Value> cancelled;

  // Blank ids are passed over: algoId " " with orderId "8" gives "8". The order of names differs
  // from resolveAlgoOrderIdentity, which prefers a client id to the order id. A row with no id at
  // all is logged as "?".
  static QString idOf(const Value& order) {
    for (const char* name : {"algoId", "orderId", "clientAlgoId", "clientOrderId"}) {
      const QString id = order.value(QString::fromLatin1(name)).toString().trimmed();
      if (!id.isEmpty()) return id;
    }
    return QStringLiteral("?");
  }
  QCoro::Task<OrderResult> cancel(QString accountKey, Value order) {
    const QString id = idOf(order);
    calls << QStringLiteral("cancel:%1:%2").arg(accountKey, id);
    cancelled.push_back(order);
    // Writes into the received row on purpose. If that row still shared its storage with the
    // listed one, the mark would appear in openOrders, and the scan test's comparison of before
    // and after would fail.
    order.insert("touched", true);
    const auto answer = cancelAnswers.find(id);
    OrderResult reply = answer == cancelAnswers.end() ? OrderResult::ok("Binance", std::nullopt, "c") : answer->second;
    co_return reply;
  }
  // An absent id or price is logged as "-", so the log also proves what was not sent: algo id 7
  // with only a take profit of 105 reads "amend:A:7:-:BTC-USDT-SWAP:sl=-:tp=105".
  QCoro::Task<OrderResult> amend(QString accountKey, std::optional<QString> algoId, std::optional<QString> clientAlgoId,
                                 std::optional<double> sl, QString symbol, std::optional<double> tp) {
    calls << QStringLiteral("amend:%1:%2:%3:%4:sl=%5:tp=%6")
                 .arg(accountKey, algoId.value_or("-"), clientAlgoId.value_or("-"), symbol,
                      sl ? QString::number(*sl) : "-", tp ? QString::number(*tp) : "-");
    OrderResult reply = amendAnswer.value_or(OrderResult::ok("OKX", std::nullopt, "a"));
    co_return reply;
  }
  Support::Ports ports() {
    Support::Ports ports;
    // The rows are passed on without a shallowCopy, which leaves it to the support to copy a row
    // before changing it.
    ports.futuresOpenOrders = [this] { return openOrders; };
    ports.cancelFuturesOrder = [this](QString key, Value order) { return cancel(std::move(key), std::move(order)); };
    ports.amendOkxFuturesAlgoOrder = [this](QString key, std::optional<QString> algo, std::optional<QString> client,
                                            std::optional<double> sl, QString symbol, std::optional<double> tp) {
      return amend(std::move(key), std::move(algo), std::move(client), sl, std::move(symbol), tp);
    };
    return ports;
  }
};

// A null raw value becomes an absent payload, so a refusal without exchange data differs from one
// that carries an empty answer.
OrderResult refused(const QString& message, Value raw = Value()) {
  return OrderResult::fail(message, "Binance", "cancel-failed", raw.isNull() ? std::nullopt : std::optional<Value>(raw));
}

// A thrown error's message; "" when the task completed.
template <class T>
QString failureOf(QCoro::Task<T> task) {
  try {
    test::awaitSync(std::move(task));
  } catch (const Error& error) {
    return error.text();
  }
  return {};
}

// LONG and SHORT decide by themselves, so " long " with SELL still gives BUY. BOTH, NET and a
// blank position side fall back to the order's side, trimmed and in upper case.
TEST(FuturesTradeProtectionSupportTest, KeySideAndLegKinds) {
  EXPECT_EQ(Support::resolvePositionKeySide(" long ", "SELL"), "BUY");
  EXPECT_EQ(Support::resolvePositionKeySide("Short", "buy"), "SELL");
  EXPECT_EQ(Support::resolvePositionKeySide("BOTH", "sell"), "SELL");
  EXPECT_EQ(Support::resolvePositionKeySide("NET", " Buy"), "BUY");
  EXPECT_EQ(Support::resolvePositionKeySide("", ""), "");

  // The rows fix which sign wins. A plan type beats the client id, so normal_plan with "x_tp" is
  // neither kind. Prices decide only when exactly one is present, since both together do not tell
  // which leg it is.
  const struct {
    const char* name;
    Value row;
    bool tp, sl;
  } cases[] = {
      {"stop market", row({{"type", "STOP_MARKET"}}), false, true},
      {"take profit market", row({{"type", "take_profit_market"}}), true, false},
      {"a normal plan and nothing else", row({{"planType", "normal_plan"}, {"clientAlgoId", "x_tp"}}), false, false},
      {"a profit-loss plan with both prices", row({{"planType", "PROFIT_LOSS"}, {"takeProfitPrice", 1}, {"stopLossPrice", 1}}), false, false},
      {"plan type names the kind", row({{"planType", "loss_plan"}}), false, true},
      {"client id suffix in any case", row({{"clientAlgoId", "jv_otsl_1_TP"}}), true, false},
      {"only a stop-loss price", row({{"stopLossPrice", "95"}}), false, true},
      {"both prices, no other sign", row({{"takeProfitPrice", "105"}, {"stopLossPrice", "95"}}), false, false},
  };
  // Each row goes through both predicates, so a leg wrongly taken for both kinds fails as well.
  for (const auto& c : cases) {
    EXPECT_EQ(Support::isBinanceTpAlgoOrder(c.row), c.tp) << c.name;
    EXPECT_EQ(Support::isBinanceSlAlgoOrder(c.row), c.sl) << c.name;
  }
}

TEST(FuturesTradeProtectionSupportTest, IdentityAndGroupId) {
  // The algo id wins over the order id and is trimmed; without one, a client id wins over the
  // order id. The prefix keeps equal numbers from different id fields apart.
  EXPECT_EQ(Support::resolveAlgoOrderIdentity(row({{"algoId", " 7 "}, {"orderId", "8"}})), "algo:7");
  EXPECT_EQ(Support::resolveAlgoOrderIdentity(row({{"clientOrderId", "c1"}, {"orderId", "8"}})), "client:c1");
  // A present but blank client algo id hides the client order id.
  EXPECT_EQ(Support::resolveAlgoOrderIdentity(row({{"clientAlgoId", " "}, {"clientOrderId", "c1"}, {"orderId", 8}})), "order:8");
  // Rows without any id still need distinct identities, or two different legs would be taken for
  // one.
  EXPECT_NE(Support::resolveAlgoOrderIdentity(row({{"side", "BUY"}})), Support::resolveAlgoOrderIdentity(row({{"side", "SELL"}})));

  // The second argument, the take-profit id, wins when both name a group. "other_tp" has the
  // suffix but not the expected start, so the stop-loss id supplies jv_otsl_2 instead.
  EXPECT_EQ(Support::resolveBinanceTpSlGroupId("jv_otsl_2_sl", " jv_otsl_1_tp "), "jv_otsl_1");
  EXPECT_EQ(Support::resolveBinanceTpSlGroupId("jv_otsl_2_sl", "other_tp"), "jv_otsl_2");
  // Fixes the clock, because a fresh group id starts with the current milliseconds in base 36.
  ManualScheduler time(1'700'000'000'123);
  setTime(&time, &time);
  // Neither leg names a group: a fresh one, another on each call.
  const QString fresh = Support::resolveBinanceTpSlGroupId("", "jv_otsl_1_xx");
  EXPECT_TRUE(fresh.startsWith(QLatin1String("jv_otsl_") + QString::number(1'700'000'000'123, 36) + u'_')) << fresh.toStdString();
  // The test does not move the clock between the two calls, so the difference has to come from the
  // part after the timestamp.
  EXPECT_NE(Support::resolveBinanceTpSlGroupId("", ""), fresh);
  // The scheduler is a local variable, so the global pointers to it must be cleared before it goes
  // out of scope.
  setTime(nullptr, nullptr);
}

TEST(FuturesTradeProtectionSupportTest, StillOpenByIdsElseByKindAndSide) {
  Exchange exchange;
  // The first row has its platform and symbol in lower case, so the matches below also show that
  // letter case is ignored.
  exchange.openOrders = {
      row({{"accountKey", "A"}, {"platform", "binance"}, {"symbol", "btcusdt"}, {"algoId", "11"}, {"type", "STOP_MARKET"},
           {"positionSide", "LONG"}}),
      row({{"accountKey", "B"}, {"platform", "Binance"}, {"symbol", "BTCUSDT"}, {"algoId", "22"}, {"type", "TAKE_PROFIT_MARKET"}}),
  };
  const auto ports = exchange.ports();
  // Ids are compared across fields: clientOrderId "11" finds the row whose algoId is 11. A target
  // with an id never falls back to its kind, so id 99 is not open although a STOP_MARKET row is
  // listed. Only a target without ids is matched by kind and side, where LONG on the row equals
  // the key BUY. A blank symbol gives false even for a known id.
  const struct {
    const char* name;
    QString sideKey, symbol;
    Value target;
    bool open;
  } cases[] = {
      {"same id", "BUY", " BTCUSDT ", row({{"clientOrderId", "11"}}), true},
      {"an id no row has", "BUY", "BTCUSDT", row({{"algoId", "99"}, {"type", "STOP_MARKET"}}), false},
      {"another account's id", "", "BTCUSDT", row({{"algoId", "22"}}), false},
      {"no id: same kind and side", "BUY", "BTCUSDT", row({{"type", "STOP"}}), true},
      {"no id: other side", "SELL", "BTCUSDT", row({{"type", "STOP"}}), false},
      {"no id: other kind", "BUY", "BTCUSDT", row({{"type", "TAKE_PROFIT"}}), false},
      {"no symbol", "BUY", " ", row({{"algoId", "11"}}), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Support::isBinanceTargetOrderStillOpen("A", c.sideKey, c.symbol, c.target, ports), c.open) << c.name;
  }
}

TEST(FuturesTradeProtectionSupportTest, BinanceCancelQueuesNamedLegsAloneWithoutScanning) {
  Exchange exchange;
  // Would be found by a scan; named legs never scan.
  exchange.openOrders = {row({{"accountKey", "A"}, {"platform", "Binance"}, {"symbol", "BTCUSDT"}, {"algoId", "99"},
                              {"type", "STOP_MARKET"}, {"reduceOnly", true}})};
  // The braces fill the fields by position: stop-loss ids, failOnOpenLeg, symbol, then take-profit
  // ids. Neighbouring strings have the same type, so a swapped pair would still compile.
  Support::AlgoLegCancel request{"A", true, true, " LONG", "SELL", "s1", "jv_otsl_5_sl", true, "btcusdt", "t1", "jv_otsl_5_tp"};
  test::awaitSync(Support::cancelBinancePositionTpSlOrders(request, exchange.ports()));
  // The take profit goes first although its ids come last in the request. Row 99 would qualify in
  // a scan, so its absence shows that none took place.
  EXPECT_EQ(exchange.calls, (QStringList{"cancel:A:t1", "cancel:A:s1"}));
  const Value& tp = exchange.cancelled.at(0);
  // For a named leg the row is built from the request. The symbol is put in upper case and the
  // client id goes under clientOrderId, while the position side is passed on as given, with its
  // leading blank.
  EXPECT_EQ(tp.value("disableGroupedCancel").toBool(), true);
  EXPECT_EQ(tp.value("symbol").toString(), "BTCUSDT");
  EXPECT_EQ(tp.value("clientOrderId").toString(), "jv_otsl_5_tp");
  EXPECT_EQ(tp.value("positionSide").toString(), " LONG");
  EXPECT_EQ(tp.value("reduceOnly").toBool(), true);
}

TEST(FuturesTradeProtectionSupportTest, BinanceCancelScansReduceOnlyLegsOfThePositionWithTheirGroup) {
  Exchange exchange;
  const auto order = [](const char* id, const char* type, const char* positionSide, bool reduceOnly, const char* client = "") {
    return row({{"accountKey", "A"}, {"platform", "Binance"}, {"symbol", "BTCUSDT"}, {"algoId", id}, {"type", type},
                {"positionSide", positionSide}, {"side", "SELL"}, {"reduceOnly", reduceOnly}, {"clientAlgoId", client}});
  };
  exchange.openOrders = {
      order("1", "TAKE_PROFIT_MARKET", "LONG", true, "jv_otsl_9_tp"),
      order("2", "TAKE_PROFIT_MARKET", "SHORT", true),   // the other side
      order("3", "TAKE_PROFIT_MARKET", "LONG", false),   // not reduce-only
      order("4", "STOP_MARKET", "LONG", true),           // not the leg asked for
  };
  // Taken before the call as a separate copy; comparing against the listed row itself would hide
  // any change made to it.
  const Value before = exchange.openOrders.front().shallowCopy();
  Support::AlgoLegCancel request;
  request.accountKey = "A";
  request.cancelTakeProfit = true;
  request.positionSide = "LONG";
  request.side = "BUY";
  request.symbol = "BTCUSDT";
  test::awaitSync(Support::cancelBinancePositionTpSlOrders(request, exchange.ports()));
  // The leg, then its group's take profit by client id.
  EXPECT_EQ(exchange.calls, (QStringList{"cancel:A:1", "cancel:A:jv_otsl_9_tp"}));
  // The second cancel must not carry the first leg's algoId. It would then address the same order
  // by number again instead of the group's take profit by client id.
  EXPECT_EQ(exchange.cancelled.at(1).value("algoId").toString(), "");
  EXPECT_EQ(exchange.openOrders.front().debugString(), before.debugString());
}

// With failOnOpenLeg set, a refusal is forgiven only when its raw payload shows that the leg is
// gone: an unknown order, or one settled as filled. Being absent from the local list is no such
// proof, since that list may be out of date.
TEST(FuturesTradeProtectionSupportTest, BinanceCancelRefusalsCountOnlyWhatTheExchangeSays) {
  const Value unknown = row({{"code", -2011}, {"msg", "Unknown order sent."}});
  const Value settledFilled = row({{"success", false}, {"cancelSettled", "filled"}});
  const Value settledOpen = row({{"success", false}, {"cancelSettled", "open"}});
  const struct {
    const char* name;
    OrderResult answer;
    bool listed;
    bool failOnOpenLeg;
    QString failure;
  } cases[] = {
      {"unknown to the exchange though still listed", refused("Unknown order sent.", unknown), true, true, ""},
      {"found filled by a query", refused("filled", settledFilled), true, true, ""},
      // Our list alone does not say the leg is gone: the refusal stands.
      {"refused and no longer listed", refused("Timestamp outside recvWindow"), false, true, "Timestamp outside recvWindow"},
      {"found still open by a query", refused("still open", settledOpen), false, true, "still open"},
      {"refused without a message", refused(""), true, true, "Failed to cancel the original take profit / stop loss order"},
      {"refused, not failing on open legs", refused("busy"), true, false, ""},
  };
  // The fallback text for a refusal without a message depends on the locale, so the locale is
  // fixed for the comparison.
  test::ScopedLocale english{kLocaleEnUs};
  for (const auto& c : cases) {
    Exchange exchange;
    if (c.listed) {
      exchange.openOrders = {row({{"accountKey", "A"}, {"platform", "Binance"}, {"symbol", "ETHUSDT"}, {"algoId", "t1"}})};
    }
    // Only the take profit t1 is refused. The stop loss s1 has no scripted answer and would
    // succeed if reached.
    exchange.cancelAnswers["t1"] = c.answer;
    Support::AlgoLegCancel request{"A", true, true, "SHORT", "BUY", "s1", "", c.failOnOpenLeg, "ETHUSDT", "t1", ""};
    EXPECT_EQ(failureOf(Support::cancelBinancePositionTpSlOrders(request, exchange.ports())), c.failure) << c.name;
    // A refusal that stops the run stops it before the next leg.
    EXPECT_EQ(exchange.calls.size(), c.failure.isEmpty() ? 2 : 1) << c.name;
  }
}

TEST(FuturesTradeProtectionSupportTest, GenericCancelTakesTheSidesProtectiveLegsAndStopsAtTheFirstRefusal) {
  Exchange exchange;
  // The marker's key is a parameter, so each row carries exactly one of isAlgo, reduceOnly and
  // closePosition, and each is tested alone. Order 4 gets a key with no meaning here and must be
  // left alone.
  const auto order = [](const char* id, const char* side, const char* type, const char* flagKey) {
    return row({{"accountKey", "A"}, {"platform", "OKX"}, {"symbol", "BTC-USDT-SWAP"}, {"orderId", id}, {"side", side},
                {"positionSide", "net"}, {"type", type}, {QString::fromLatin1(flagKey), true}});
  };
  exchange.openOrders = {
      order("1", "sell", "STOP_MARKET", "isAlgo"),
      order("2", "buy", "STOP_MARKET", "isAlgo"),         // the other side
      order("3", "sell", "TAKE_PROFIT", "reduceOnly"),
      order("4", "sell", "STOP_MARKET", "other"),         // neither protective nor conditional
      order("5", "sell", "STOP", "closePosition"),
  };
  // Stop losses are asked for and take profits are not, which is why order 3 stays although its
  // side and marker fit. NET leaves the choice of side to SELL.
  Support::GenericCancel request{"A", true, false, " okx", "NET", "SELL", "btc-usdt-swap"};
  test::awaitSync(Support::cancelPositionTpSlOrdersGeneric(request, exchange.ports()));
  EXPECT_EQ(exchange.calls, (QStringList{"cancel:A:1", "cancel:A:5"}));
  // The flag that the Binance cancel adds to its rows has no place in the generic path.
  EXPECT_FALSE(exchange.cancelled.at(0).contains("disableGroupedCancel"));

  exchange.calls.clear();
  // Order 1 now refuses, so order 5, cancelled in the run above, must not be reached.
  exchange.cancelAnswers["1"] = refused("");
  test::ScopedLocale english{kLocaleEnUs};
  EXPECT_EQ(failureOf(Support::cancelPositionTpSlOrdersGeneric(request, exchange.ports())),
            "Failed to cancel the original take profit / stop loss order");
  EXPECT_EQ(exchange.calls, QStringList{"cancel:A:1"});

  // With nothing listed the cancel completes without an error, as there is no leg that could have
  // stayed open.
  Exchange empty;
  test::awaitSync(Support::cancelPositionTpSlOrdersGeneric(request, empty.ports()));
  EXPECT_TRUE(empty.calls.isEmpty());
}

TEST(FuturesTradeProtectionSupportTest, OkxAmendByIdsOrByTheFirstLegOnThePositionsSide) {
  const auto leg = [](const char* algoId, const char* side, const char* type) {
    return row({{"accountKey", "A"}, {"platform", "OKX"}, {"symbol", "BTC-USDT-SWAP"}, {"algoId", algoId}, {"side", side},
                {"type", type}, {"isAlgo", true}});
  };
  // An id in the request is used directly, trimmed, with the algo id before the client id and no
  // listed leg needed. Without ids the list is searched: the first leg on the side that has an id
  // is amended, and the others on that side are cancelled, even the one without ids, logged as
  // "?". A single leg is accepted from the other side too, but two of them are ambiguous and left
  // alone. A price of 0 stops everything, whatever the ids.
  const struct {
    const char* name;
    ValueList openOrders;
    QString algoId, clientAlgoId;
    bool isTakeProfit;
    double price;
    bool amended;
    QStringList calls;
  } cases[] = {
      {"by the algo id", {}, " 7 ", "c7", true, 105, true, {"amend:A:7:-:BTC-USDT-SWAP:sl=-:tp=105"}},
      {"by the client id", {}, "", "c7", false, 95, true, {"amend:A:-:c7:BTC-USDT-SWAP:sl=95:tp=-"}},
      {"no price", {leg("1", "sell", "TAKE_PROFIT")}, "7", "", true, 0, false, {}},
      {"two legs on the side: the first amended, the other cancelled",
       {leg("", "sell", "TAKE_PROFIT"), leg("1", "sell", "TAKE_PROFIT"), leg("2", "sell", "TAKE_PROFIT"), leg("3", "buy", "TAKE_PROFIT")},
       "", "", true, 105, true,
       {"amend:A:1:-:BTC-USDT-SWAP:sl=-:tp=105", "cancel:A:?", "cancel:A:2"}},
      {"two legs of the other side only", {leg("1", "buy", "STOP"), leg("2", "buy", "STOP")}, "", "", false, 95, false, {}},
      {"one leg of the other side only", {leg("1", "buy", "STOP")}, "", "", false, 95, true, {"amend:A:1:-:BTC-USDT-SWAP:sl=95:tp=-"}},
      {"a leg without ids", {leg("", "sell", "STOP")}, "", "", false, 95, false, {}},
  };
  for (const auto& c : cases) {
    // A new Exchange for each case keeps calls from an earlier one out of the log.
    Exchange exchange;
    exchange.openOrders = c.openOrders;
    Support::AlgoLegAmend request{"A", c.algoId, c.clientAlgoId, c.isTakeProfit, "net", "SELL", c.price, "BTC-USDT-SWAP"};
    EXPECT_EQ(test::awaitSync(Support::amendOkxPositionTpSlOrderIfPossible(request, exchange.ports())), c.amended) << c.name;
    EXPECT_EQ(exchange.calls, c.calls) << c.name;
  }
}

TEST(FuturesTradeProtectionSupportTest, OkxAmendFailuresCarryTheirMessage) {
  test::ScopedLocale english{kLocaleEnUs};
  const auto leg = [](const char* algoId) {
    return row({{"accountKey", "A"}, {"platform", "OKX"}, {"symbol", "ETH-USDT-SWAP"}, {"algoId", algoId}, {"side", "buy"},
                {"type", "STOP"}, {"reduceOnly", true}});
  };
  Exchange exchange;
  // Two legs on the same side, so a successful amend of 1 has to be followed by a cancel of 2.
  // This gives both steps a chance to fail.
  exchange.openOrders = {leg("1"), leg("2")};
  exchange.amendAnswer = OrderResult::fail("", "OKX", "amend-failed");
  Support::AlgoLegAmend request{"A", "", "", false, "", "buy", 1800, "ETH-USDT-SWAP"};
  EXPECT_EQ(failureOf(Support::amendOkxPositionTpSlOrderIfPossible(request, exchange.ports())),
            "Failed to modify take profit / stop loss");
  EXPECT_EQ(exchange.calls.size(), 1);  // nothing cancelled after a refused amend

  exchange.calls.clear();
  // Amends succeed again, so the run gets as far as the duplicate, whose refusal has a fallback
  // text of its own.
  exchange.amendAnswer.reset();
  exchange.cancelAnswers["2"] = refused("");
  EXPECT_EQ(failureOf(Support::amendOkxPositionTpSlOrderIfPossible(request, exchange.ports())),
            "Failed to cancel duplicate take profit / stop loss orders");
  exchange.amendAnswer = OrderResult::fail("51000 Parameter error", "OKX", "amend-failed");
  // With an id in the request the amend is sent directly, and the exchange's own message replaces
  // the fallback text.
  request.algoId = "9";
  EXPECT_EQ(failureOf(Support::amendOkxPositionTpSlOrderIfPossible(request, exchange.ports())), "51000 Parameter error");
}

TEST(FuturesTradeProtectionSupportTest, WithoutAnOrderServiceNothingIsFoundAndANamedLegFails) {
  test::ScopedLocale english{kLocaleEnUs};
  // The registry is shared by the whole process, so a service registered by an earlier test could
  // otherwise answer the calls below, which pass no ports.
  ServiceRegistry::instance().reset();
  Support::AlgoLegCancel request{"A", false, true, "LONG", "BUY", "", "", true, "BTCUSDT", "t1", ""};
  // A named leg has to be cancelled, so a missing service is an error here. The two calls after it
  // only search the open orders, and without a service there are none to find.
  EXPECT_EQ(failureOf(Support::cancelBinancePositionTpSlOrders(request)), tr("please_retry_later"));
  Support::GenericCancel generic{"A", true, true, "OKX", "LONG", "BUY", "BTCUSDT"};
  EXPECT_EQ(failureOf(Support::cancelPositionTpSlOrdersGeneric(generic)), QString());
  EXPECT_FALSE(Support::isBinanceTargetOrderStillOpen("A", "BUY", "BTCUSDT", row({{"algoId", "t1"}})));
}

}  // namespace
}  // namespace kw
