#include "trading/trade_lines/trade_line_interaction_coordinator.h"

#include "common/i18n/translation.h"
#include "foundation/diagnostics.h"
#include "services/platform/rows/order_move_guard.h"
#include "services/order/order_service.h"
#include "services/transport/http_test_support.h"
#include "support/scoped_locale.h"
#include "trade_line_mutation_recorder.h"
#include "trade_line_test_rows.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

using T = JovTradeLineType;
using test::tradeRow;

JovTradeLine line(T type, double price, const char* label) {
  JovTradeLine out;
  out.type = type;
  out.price = price;
  out.label = QString::fromUtf8(label);
  out.draggable = type != T::entry;
  return out;
}

QString text(std::optional<double> value) { return value ? QString::number(*value) : QStringLiteral("none"); }

// The rows of account acc-1 on BTCUSDT, a coordinator over them and a host
// that writes down every callback in order.
class CoordinatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ServiceRegistry::instance().reset();
    auto counting = std::make_unique<test::CountingAudio>();
    audio = counting.get();
    ServiceRegistry::instance().put<AudioService>(std::move(counting));
    gateway.current = QStringLiteral("acc-1");
  }
  void TearDown() override { ServiceRegistry::instance().reset(); }

  static Value order(const char* platform, std::initializer_list<std::pair<const char*, Value>> extra = {}) {
    Value out = tradeRow({{"accountKey", "acc-1"}, {"platform", platform}, {"symbol", "BTCUSDT"}, {"orderId", "7"},
                          {"side", "BUY"}, {"price", 100.0}});
    for (const auto& [key, value] : extra) out.insert(QString::fromLatin1(key), value);
    return out;
  }

  TradeLineInteractionCallbacks host(bool forRemoval = false) {
    TradeLineInteractionCallbacks c;
    c.rememberPendingOverride = [this](const JovTradeLine& previous, const JovTradeLine& next) {
      events << QStringLiteral("remember %1->%2%3")
                    .arg(QString::number(previous.price), QString::number(next.price),
                         next.visible ? QString() : QStringLiteral(" hidden"));
    };
    c.clearPendingOverride = [this](const JovTradeLine& l) { events << "clear " + QString::number(l.price); };
    c.syncTradeLines = [this] { events << QStringLiteral("sync"); };
    c.showLoading = [this](const QString& t) { events << "loading " + t; };
    c.hideLoading = [this] { events << QStringLiteral("hide"); };
    c.showError = [this](QString message) -> QCoro::Task<void> {
      events << "error " + message;
      if (errorThrows) throw std::runtime_error("alert failed");
      co_return;
    };
    c.setPendingSpotTpSlDisplay = [this](const TradeLineEntity&, std::optional<double> sl, std::optional<double> tp) {
      events << "setPending sl=" + text(sl) + " tp=" + text(tp);
    };
    c.clearPendingSpotTpSlDisplay = [this](const TradeLineEntity&, bool sl, bool tp) {
      events << QStringLiteral("clearPending sl=%1 tp=%2").arg(sl).arg(tp);
    };
    c.syncPendingSpotOverrides = [this](const TradeLineEntity&, std::optional<double> tp, std::optional<double> sl) {
      events << "syncPending tp=" + text(tp) + " sl=" + text(sl);
    };
    if (forRemoval) {
      c.removeLocalLine = [this](int i) { events << "removeLocal " + QString::number(i); };
      c.forgetDragOrigin = [this](int i) { events << "forget " + QString::number(i); };
    }
    return c;
  }

  std::shared_ptr<test::Pending<void>> commit(const char* market, std::vector<JovTradeLine> lines, int index,
                                              double newPrice) {
    const JovTradeLine previous = lines[static_cast<size_t>(index)];
    const JovTradeLine next = previous.copyWith({.price = newPrice});
    lines[static_cast<size_t>(index)] = next;
    return test::launch(coordinator.commitTradeLine(context(market), lines, {index, previous, next}, previous, host()));
  }
  std::shared_ptr<test::Pending<void>> remove(const char* market, std::vector<JovTradeLine> lines, int index) {
    const JovTradeLine removed = index >= 0 && index < static_cast<int>(lines.size())
                                     ? lines[static_cast<size_t>(index)]
                                     : line(T::limitOrder, 100, "Limit order");
    return test::launch(coordinator.removeTradeLine(context(market), lines, {index, removed}, host(true)));
  }
  static TradeLineInteractionContext context(const char* market) {
    return {QStringLiteral("BTCUSDT"), QString::fromLatin1(market), std::nullopt, QStringLiteral("home")};
  }
  QStringList cues() const { return audio->cues; }
  // A new case: nothing recorded, every request answered at once.
  void fresh() {
    events.clear();
    audio->cues.clear();
    mutations.calls.clear();
    mutations.thrown.reset();
    mutations.hold = false;
  }

  const test::ScopedLocale english{kLocaleEnUs};
  test::RowsSnapshotGateway gateway;
  test::TradeLineMutationRecorder mutations;
  TradeLineInteractionCoordinator coordinator{&mutations, &gateway};
  test::CountingAudio* audio = nullptr;
  QStringList events;
  bool errorThrows = false;
};

TEST_F(CoordinatorTest, CommitsByLineTypeAndOutcome) {
  enum class Answer { success, refusedWithMessage, refusedSilently, thrown };
  const Value position = tradeRow({{"accountKey", "acc-1"}, {"platform", "BINANCE"}, {"symbol", "BTCUSDT"},
                                   {"orderId", "P"}, {"positionSide", "LONG"}, {"takeProfitPrice", 120.0},
                                   {"stopLossPrice", 90.0}});
  const QString modifying = QStringLiteral("loading Modifying order...");
  const QString modifyingTpSl = QStringLiteral("loading Modifying take profit / stop loss...");
  const struct {
    const char* name;
    const char* platform;
    JovTradeLine line;
    double to;
    Answer answer;
    QStringList events;
    QStringList cues;
  } cases[] = {
      {"limit accepted", "BINANCE", line(T::limitOrder, 100, "Limit order"), 101.49, Answer::success,
       {"remember 100->101.49", modifying, "remember 100->101.5", "hide"}, {"open"}},
      {"limit accepted on HTX: no cue", "HTX", line(T::limitOrder, 100, "Limit order"), 101.49, Answer::success,
       {"remember 100->101.49", modifying, "remember 100->101.5", "hide"}, {}},
      {"limit refused with a reason", "BINANCE", line(T::limitOrder, 100, "Limit order"), 102,
       Answer::refusedWithMessage, {"remember 100->102", modifying, "clear 100", "error Too far", "sync", "hide"},
       {"error"}},
      {"limit refused without a reason", "BYBIT", line(T::limitOrder, 100, "Limit order"), 102,
       Answer::refusedSilently,
       {"remember 100->102", modifying, "clear 100", "error Failed to modify order", "sync", "hide"}, {"error"}},
      {"limit request threw", "BINANCE", line(T::limitOrder, 100, "Limit order"), 102, Answer::thrown,
       {"remember 100->102", modifying, "clear 100", "error socket closed", "sync", "hide"}, {"error"}},
      {"position TP accepted", "BINANCE", line(T::takeProfit, 120, "TP(Long)"), 125, Answer::success,
       {modifyingTpSl, "hide"}, {"open"}},
      {"position SL accepted on HTX: no cue", "HTX", line(T::stopLoss, 90, "SL(Long)"), 85, Answer::success,
       {modifyingTpSl, "hide"}, {}},
      {"position SL refused without a reason", "BINANCE", line(T::stopLoss, 90, "SL(Long)"), 85,
       Answer::refusedSilently,
       {modifyingTpSl, "clear 90", "error Failed to modify take profit / stop loss", "sync", "hide"}, {"error"}},
      {"position TP request threw", "OKX", line(T::takeProfit, 120, "TP(Long)"), 125, Answer::thrown,
       {modifyingTpSl, "clear 120", "error socket closed", "sync", "hide"}, {"error"}},
      {"an entry line changes nothing", "BINANCE", line(T::entry, 100, "Entry"), 101, Answer::success, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    Value held = position;
    held.insert(QStringLiteral("platform"), Value(c.platform));
    gateway.futures = {order(c.platform)};
    gateway.positions = {held};
    switch (c.answer) {
      case Answer::success:
        mutations.answer = OrderResult::ok(QString::fromLatin1(c.platform),
                                           Value(ValueMap{{QStringLiteral("__localNewPrice"), Value(101.5)}}),
                                           QStringLiteral("r1"));
        break;
      case Answer::refusedWithMessage:
        mutations.answer = OrderResult::fail(QStringLiteral("Too far"), c.platform, QStringLiteral("-4028"));
        break;
      case Answer::refusedSilently:
        mutations.answer = OrderResult::fail(QString(), c.platform, QStringLiteral("-1"));
        break;
      case Answer::thrown:
        mutations.thrown = "Exception: socket closed";
        break;
    }
    const auto run = commit("Futures", {c.line}, 0, c.to);
    EXPECT_TRUE(run->done && !run->error);
    EXPECT_EQ(events, c.events);
    EXPECT_EQ(cues(), c.cues);
    if (c.line.type == T::entry) {
      EXPECT_TRUE(mutations.calls.empty());
      continue;
    }
    ASSERT_EQ(mutations.calls.size(), 1u);
    EXPECT_EQ(mutations.calls[0].accountKey, "acc-1");
    EXPECT_TRUE(mutations.calls[0].futures);
    EXPECT_EQ(mutations.calls[0].price, c.to);
    if (c.line.type != T::limitOrder) {
      EXPECT_EQ(mutations.calls[0].targetKind, "position");
      EXPECT_EQ(mutations.calls[0].isTakeProfit, c.line.type == T::takeProfit);
    }
  }
}

TEST_F(CoordinatorTest, TheAcceptedPriceIsTheAnswersLocalPriceWhenItIsAPositiveNumber) {
  const struct {
    const char* name;
    std::optional<Value> raw;
    double price;
  } cases[] = {
      {"a number", Value(ValueMap{{QStringLiteral("__localNewPrice"), Value(101.5)}}), 101.5},
      {"a numeric text", Value(ValueMap{{QStringLiteral("__localNewPrice"), Value(" 101.5 ")}}), 101.5},
      {"zero", Value(ValueMap{{QStringLiteral("__localNewPrice"), Value(0)}}), 101.49},
      {"a text that is no number", Value(ValueMap{{QStringLiteral("__localNewPrice"), Value("soon")}}), 101.49},
      {"no such key", Value(ValueMap{{QStringLiteral("orderId"), Value("7")}}), 101.49},
      {"no raw answer", std::nullopt, 101.49},
  };
  for (const auto& c : cases) {
    const OrderResult result = OrderResult::ok(QStringLiteral("BINANCE"), c.raw, QStringLiteral("r"));
    EXPECT_DOUBLE_EQ(TradeLineInteractionCoordinator::resolveCommittedTradeLinePrice(result, 101.49), c.price)
        << c.name;
  }
}

TEST_F(CoordinatorTest, ClosingALineCancelsItsOrderOrClearsOneSpotLeg) {
  const QString cancelling = QStringLiteral("loading Cancelling order...");
  const QString modifyingTpSl = QStringLiteral("loading Modifying take profit / stop loss...");
  const struct {
    const char* name;
    const char* market;
    const char* platform;
    JovTradeLine line;
    const char* operation;
    QStringList events;
    QStringList cues;
  } cases[] = {
      {"Binance spot SL: only that leg goes", "Spot", "BINANCE", line(T::stopLoss, 90, "SL order"), "clearBinance",
       {"setPending sl=0 tp=120", "syncPending tp=120 sl=0", modifyingTpSl, "remember 90->0 hidden", "sync",
        "forget 0", "hide"},
       {"open"}},
      {"OKX spot TP: only that leg goes", "Spot", "OKX", line(T::takeProfit, 120, "TP order"), "clearOkx",
       {"setPending sl=90 tp=0", "syncPending tp=0 sl=90", modifyingTpSl, "remember 120->0 hidden", "sync",
        "forget 0", "hide"},
       {"open"}},
      {"Bitget spot SL cancels the order", "Spot", "BITGET", line(T::stopLoss, 90, "SL order"), "cancel",
       {cancelling, "clear 90", "sync", "forget 0", "hide"}, {}},
      {"Bybit spot SL cancels the order", "Spot", "BYBIT", line(T::stopLoss, 90, "SL order"), "cancel",
       {cancelling, "clear 90", "sync", "forget 0", "hide"}, {}},
      {"HTX spot SL cancels the order", "Spot", "HTX", line(T::stopLoss, 90, "SL order"), "cancel",
       {cancelling, "clear 90", "sync", "forget 0", "hide"}, {}},
      {"futures OKX TP: cancelled with the close cue", "Futures", "OKX", line(T::takeProfit, 120, "TP order"),
       "cancel", {cancelling, "clear 120", "sync", "forget 0", "hide"}, {"close"}},
      {"futures Binance TP: cancelled silently", "Futures", "BINANCE", line(T::takeProfit, 120, "TP order"), "cancel",
       {cancelling, "clear 120", "sync", "forget 0", "hide"}, {}},
      {"a limit line: cancelled with the close cue", "Futures", "HTX", line(T::limitOrder, 100, "Limit order"),
       "cancel", {cancelling, "clear 100", "sync", "forget 0", "hide"}, {"close"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    const Value row = order(c.platform, {{"takeProfitPrice", 120.0}, {"stopLossPrice", 90.0}});
    const bool spot = QString::fromLatin1(c.market) == QLatin1String("Spot");
    gateway.spot = spot ? ValueList{row} : ValueList{};
    gateway.futures = spot ? ValueList{} : ValueList{row};
    remove(c.market, {c.line}, 0);
    EXPECT_EQ(events, c.events);
    EXPECT_EQ(cues(), c.cues);
    ASSERT_EQ(mutations.calls.size(), 1u);
    EXPECT_EQ(mutations.calls[0].operation, c.operation);
    EXPECT_EQ(mutations.calls[0].orderId, "7");
    EXPECT_EQ(mutations.calls[0].futures, !spot);
    if (QString::fromLatin1(c.operation).startsWith(QLatin1String("clear"))) {
      EXPECT_EQ(mutations.calls[0].isTakeProfit, c.line.type == T::takeProfit);
      EXPECT_EQ(mutations.calls[0].symbol, "BTCUSDT");
    }
  }
}

TEST_F(CoordinatorTest, AFailedCloseRestoresTheLegAndShowsTheReason) {
  gateway.spot = {order("BINANCE", {{"takeProfitPrice", 120.0}, {"stopLossPrice", 90.0}})};
  mutations.answer = OrderResult::fail(QString(), QStringLiteral("BINANCE"), QStringLiteral("-2011"));
  remove("Spot", {line(T::stopLoss, 90, "SL order")}, 0);
  EXPECT_EQ(events, (QStringList{"setPending sl=0 tp=120", "syncPending tp=120 sl=0",
                                 "loading Modifying take profit / stop loss...", "clearPending sl=1 tp=0",
                                 "syncPending tp=120 sl=90", "error Failed to modify take profit / stop loss", "sync",
                                 "forget 0", "hide"}));
  events.clear();
  gateway.spot = {order("BITGET")};
  mutations.thrown = "Exception: offline";
  remove("Spot", {line(T::limitOrder, 100, "Limit order")}, 0);
  EXPECT_EQ(events, (QStringList{"loading Cancelling order...", "error offline", "sync", "forget 0", "hide"}));
  EXPECT_EQ(cues(), (QStringList{"error", "error"}));
}

TEST_F(CoordinatorTest, ACloseWaitsWhileTheSameOrderIsBeingMoved) {
  OrderService& orders = ServiceRegistry::instance().put(std::make_unique<OrderService>());
  const Value row = order("BINANCE");
  gateway.futures = {row};
  std::optional<OrderMoveGuard::Ticket> moving = orders.moveGuard().tryBegin(OrderMoveGuard::keysOf("acc-1", row));
  ASSERT_TRUE(moving);
  remove("Futures", {line(T::limitOrder, 100, "Limit order")}, 0);
  EXPECT_TRUE(mutations.calls.empty());
  EXPECT_EQ(events, (QStringList{"loading Cancelling order...", "error " + tr("trade_line_move_in_progress"), "sync",
                                 "forget 0", "hide"}));
  moving.reset();
  fresh();
  remove("Futures", {line(T::limitOrder, 100, "Limit order")}, 0);
  EXPECT_EQ(mutations.calls.size(), 1u) << "once the move is over the close goes out";
}

TEST_F(CoordinatorTest, AnIndexOutsideTheLinesDoesNothing) {
  gateway.futures = {order("BINANCE")};
  for (int index : {-1, 1}) remove("Futures", {line(T::limitOrder, 100, "Limit order")}, index);
  EXPECT_TRUE(events.isEmpty());
  EXPECT_TRUE(mutations.calls.empty());
}

TEST_F(CoordinatorTest, ASpotOrdersTakeProfitDragShowsItsPendingValueUntilARefusal) {
  // A Bybit spot order with a take profit and no stop loss.
  gateway.spot = {order("BYBIT", {{"takeProfitPrice", 120.0}})};
  mutations.answer = OrderResult::fail(QStringLiteral("Rejected"), QStringLiteral("BYBIT"), QStringLiteral("10001"));
  commit("Spot", {line(T::takeProfit, 120, "TP order")}, 0, 125);
  EXPECT_EQ(events, (QStringList{"setPending sl=none tp=125", "syncPending tp=125 sl=0",
                                 "loading Modifying take profit / stop loss...", "clear 120",
                                 "clearPending sl=0 tp=1", "syncPending tp=120 sl=0", "error Rejected", "sync",
                                 "hide"}));
  ASSERT_EQ(mutations.calls.size(), 1u);
  EXPECT_EQ(mutations.calls[0].targetKind, "order");
  // Accepted: the pending value stays for the panel to replace.
  events.clear();
  mutations.answer = OrderResult::ok(QStringLiteral("BYBIT"), std::nullopt, QStringLiteral("r2"));
  commit("Spot", {line(T::takeProfit, 120, "TP order")}, 0, 125);
  EXPECT_EQ(events, (QStringList{"setPending sl=none tp=125", "syncPending tp=125 sl=0",
                                 "loading Modifying take profit / stop loss...", "hide"}));
}

TEST_F(CoordinatorTest, ALimitDropPinsTheSameOrdersTakeProfitAndStopLossLines) {
  const Value protectedOrder = order("BINANCE", {{"takeProfitPrice", 120.0}, {"stopLossPrice", 90.0}});
  Value other = order("BINANCE", {{"orderId", "9"}, {"price", 105.0}, {"takeProfitPrice", 130.0}});
  const std::vector<JovTradeLine> lines{line(T::limitOrder, 100, "Limit order"), line(T::takeProfit, 120, "TP order"),
                                        line(T::stopLoss, 90, "SL order"), line(T::takeProfit, 130, "TP order")};
  const struct {
    const char* name;
    const char* platform;
    QStringList remembered;
  } cases[] = {
      {"Binance", "BINANCE", {"remember 100->101", "remember 120->120", "remember 90->90"}},
      {"HTX pins nothing", "HTX", {"remember 100->101"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    events.clear();
    Value mine = protectedOrder;
    mine.insert(QStringLiteral("platform"), Value(c.platform));
    gateway.futures = {mine, other};
    mutations.hold = true;
    mutations.gate = Completion();
    const auto run = commit("Futures", lines, 0, 101);
    EXPECT_EQ(events.mid(0, c.remembered.size()), c.remembered);
    EXPECT_EQ(events.value(c.remembered.size()), "loading Modifying order...");
    mutations.release();
    EXPECT_TRUE(run->done);
  }
}

TEST_F(CoordinatorTest, ALineThatMatchesNothingChangesNothingAndSaysSo) {
  gateway.futures = {order("BINANCE", {{"takeProfitPrice", 120.0}})};
  const struct {
    const char* name;
    JovTradeLine line;
    bool close;
    const char* message;
  } cases[] = {
      {"a limit line at a price no order has", line(T::limitOrder, 95, "Limit order"), false,
       "No open order matches this line; nothing was changed"},
      {"a position TP line without a position", line(T::takeProfit, 125, "TP(Long)"), false,
       "No open order or position matches this line; nothing was changed"},
      {"a close of a stale line", line(T::limitOrder, 95, "Limit order"), true,
       "No open order matches this line; nothing was cancelled"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    events.clear();
    if (c.close) {
      remove("Futures", {c.line}, 0);
    } else {
      commit("Futures", {c.line}, 0, c.line.price + 1);
    }
    const QString price = QString::number(c.line.price);
    EXPECT_EQ(events, (QStringList{"clear " + price, "sync", QStringLiteral("error ") + c.message}))
        << "no local removal, no request";
  }
  EXPECT_TRUE(mutations.calls.empty());
  EXPECT_TRUE(cues().isEmpty());
}

TEST_F(CoordinatorTest, AnotherAccountsLinesAreShownButNeverChanged) {
  // The chart shows acc-1's lines, the only account holding rows of it,
  // while acc-2 is logged in.
  gateway.current = QStringLiteral("acc-2");
  gateway.futures = {order("BINANCE")};
  const std::vector<JovTradeLine> built = BuildTradeLinesUseCase(gateway).execute(context("Futures").query());
  ASSERT_EQ(built.size(), 1u);
  EXPECT_FALSE(built[0].draggable);
  commit("Futures", built, 0, 101);
  remove("Futures", built, 0);
  const QString refused =
      QStringLiteral("error This line belongs to account acc-1, not to the logged-in account; nothing was changed");
  EXPECT_EQ(events, (QStringList{"clear 100", "sync", refused, "clear 100", "sync", refused}));
  EXPECT_TRUE(mutations.calls.empty());

  // The message names the account as the lists show it.
  Value named = order("BINANCE");
  named.insert(QStringLiteral("accountName"), QStringLiteral("Main"));
  gateway.futures = {named};
  events.clear();
  commit("Futures", built, 0, 101);
  EXPECT_EQ(events.last(), QStringLiteral("error This line belongs to account Main, not to the logged-in account; "
                                          "nothing was changed"));
  EXPECT_TRUE(mutations.calls.empty());

  gateway.current = QStringLiteral("acc-1");
  EXPECT_TRUE(BuildTradeLinesUseCase(gateway).execute(context("Futures").query())[0].draggable);
}

TEST_F(CoordinatorTest, TheLoadingIndicatorComesDownWhenTheErrorDisplayThrows) {
  gateway.futures = {order("BINANCE")};
  mutations.answer = OrderResult::fail(QStringLiteral("Too far"), QStringLiteral("BINANCE"), QStringLiteral("-1"));
  errorThrows = true;
  const auto run = commit("Futures", {line(T::limitOrder, 100, "Limit order")}, 0, 102);
  EXPECT_TRUE(run->done);
  EXPECT_TRUE(run->error) << "the failure goes on to the caller";
  EXPECT_EQ(events.last(), "hide");
  EXPECT_FALSE(events.contains("sync")) << "the rebuild after the alert did not run";
}

TEST_F(CoordinatorTest, TheDiagnosticsFollowTheGesture) {
  CapturedDiagnostics printed;
  gateway.futures = {order("BINANCE")};
  mutations.hold = true;
  const auto run = commit("Futures", {line(T::limitOrder, 100, "Limit order")}, 0, 101);
  mutations.release();
  EXPECT_TRUE(run->done);
  ASSERT_EQ(mutations.calls.size(), 1u);
  EXPECT_EQ(printed.count("[TradeLine][commit][home][resolve-start] lineIndex=0 lookupPrice=100.0 submitPrice=101.0"),
            1);
  EXPECT_EQ(printed.count("[TradeLine][commit][home][resolve-hit] lineIndex=0 orderId=7"), 1);
  EXPECT_EQ(printed.count("[TradeLine][commit][home][send] accountKey=acc-1 newPrice=101.0"), 1);
  EXPECT_EQ(printed.count("[TradeLine][commit][home][result] success=true message= requestId=r1"), 1);
}

}  // namespace
}  // namespace kw
