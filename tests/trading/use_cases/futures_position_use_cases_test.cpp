// The positions panel's use cases on the other exchanges' routes, through
// recording order adapters and exchange services: Bybit's trading stop,
// OKX's amends, the cancel-and-place road of Bitget, HTX and the rest, the
// checks before anything is sent and the contract rule of a close.
#include "common/i18n/translation.h"
#include "exchanges/okx/modify/okx_order_amends.h"
#include "services/order/modify/order_trade_line_tpsl_fixture.h"
#include "services/platform/unavailable_order_adapter.h"
#include "trading/use_cases/futures_trade_protection_support.h"
#include "trading/use_cases/position_use_case_panels.h"
#include "support/tpsl_groups.h"

namespace kw {
namespace {

using test::row;

// OKX's algo-order amend, recording each request and answering `reply`.
class OkxAmendExchange : public test::ListsFakeExchange, public OkxTpSlAmends {
 public:
  OkxAmendExchange() : ListsFakeExchange(QStringLiteral("OKX")) {}
  QCoro::Task<Value> amendAttachedTpSlOrder(QString, SecretText, SecretText, SecretText, QString, Value, QString,
                                            std::optional<double>, QString, std::optional<double>) override {
    Value answer = reply;
    co_return answer;
  }
  QCoro::Task<Value> amendAlgoOrder(SecretText, SecretText, SecretText, std::optional<QString> algoId,
                                    std::optional<QString> algoClOrdId, std::optional<double> stopLoss, QString,
                                    std::optional<double> takeProfit) override {
    sent.push_back(algoId.value_or(QStringLiteral("-")) + u'|' + algoClOrdId.value_or(QStringLiteral("-")) +
                   QStringLiteral("|tp=") + test::priceText(takeProfit) + QStringLiteral("|sl=") +
                   test::priceText(stopLoss));
    Value answer = reply;
    co_return answer;
  }
  QStringList sent;
  Value reply = Value::object({{QStringLiteral("success"), true}, {QStringLiteral("algoId"), QStringLiteral("a1")}});
};

const char* const kPlatforms[] = {"Binance", "OKX", "Bitget", "ByBit", "HTX", "Kraken", "Gate"};

class PositionUseCaseRoutesTest : public test::OrderListsFixture {
 protected:
  PositionUseCaseRoutesTest() {
    ValueList accounts;
    int id = 1;
    for (const char* platform : kPlatforms) {
      accounts.push_back(row({{"id", id++}, {"platform", platform}, {"apiKey", test::kListsApiKey},
                              {"apiSecret", test::kListsSecret}}));
      // Gate has no order adapter: its requests never pass the road's checks.
      if (QLatin1String(platform) == QLatin1String("Gate")) continue;
      auto adapter = std::make_shared<test::RecordingOrderAdapter>(QString::fromLatin1(platform), QStringLiteral("futures"), log);
      adapter->submitResult = OrderResult::ok(QString::fromLatin1(platform), Value::map(), QStringLiteral("new-1"));
      adapters[QString::fromLatin1(platform).toUpper()] = adapter;
      service.registerAdapter(adapter, OrderMarketType::futures);
    }
    AppConstants::apiAccount().assign(accounts);
    auto stop = std::make_unique<test::TradingStopExchange>();
    tradingStop = stop.get();
    exchanges[QStringLiteral("ByBit")] = std::move(stop);
    auto okx = std::make_unique<OkxAmendExchange>();
    okxAmends = okx.get();
    exchanges[QStringLiteral("OKX")] = std::move(okx);
    test::putUseCaseAudio(panel.calls);
  }
  ~PositionUseCaseRoutesTest() override {
    ServiceRegistry::instance().remove<AudioService>(QString(), true);
    AppConstants::apiAccount().clear();
  }

  static QString keyOf(const char* platform) {
    for (int i = 0; i < int(std::size(kPlatforms)); ++i) {
      if (QLatin1String(kPlatforms[i]).compare(QLatin1String(platform), Qt::CaseInsensitive) == 0) {
        return QStringLiteral("id:") + QString::number(i + 1);
      }
    }
    return {};
  }
  // A long position of 2 at 100 on the platform's account.
  static Value position(const char* platform, std::initializer_list<std::pair<QString, Value>> extra = {}) {
    Value out = row({{"accountKey", keyOf(platform)}, {"platform", platform}, {"symbol", "BTCUSDT"}, {"side", "BUY"},
                     {"positionSide", "LONG"}, {"qty", 2}, {"openAvgPrice", 100}, {"currentPrice", 101}});
    for (const auto& [key, value] : extra) out.insert(key, value);
    return out;
  }
  // A listed protective order of the position.
  static Value leg(const char* platform, const char* type, const char* id) {
    return row({{"accountKey", keyOf(platform)}, {"platform", platform}, {"symbol", "BTCUSDT"}, {"side", "SELL"},
                {"positionSide", "LONG"}, {"type", type}, {"orderId", id}, {"reduceOnly", true}});
  }
  test::RecordingOrderAdapter& adapter(const char* platform) { return *adapters.at(QString::fromLatin1(platform).toUpper()); }

  bool changeTpSl(FuturesPositionTpSlModifyIntent intent) {
    FuturesPositionTpSlModifyUseCase useCase(service);
    return test::awaitSync(useCase.execute(std::move(intent), panel.tpSl()));
  }
  bool close(FuturesPositionCloseIntent intent) {
    FuturesPositionCloseUseCase useCase(service);
    return test::awaitSync(useCase.execute(std::move(intent), panel.close()));
  }
  static QString extraText(const OrderRequest& request, const char* key) {
    const Value value = request.extra.value(QLatin1String(key));
    return value.isNull() ? QStringLiteral("-") : OrderRows::text(value);
  }

  QStringList log;
  std::map<QString, std::shared_ptr<test::RecordingOrderAdapter>> adapters;
  test::TradingStopExchange* tradingStop = nullptr;
  OkxAmendExchange* okxAmends = nullptr;
  test::RecordingPanel panel;
};

TEST_F(PositionUseCaseRoutesTest, BadRequestsAreRefusedBeforeAnythingIsSentOrShown) {
  const std::optional<double> none;
  const struct {
    const char* name;
    Value row;
    FuturesPositionTpSlModifyIntent intent;
    bool result;
    QString message;  // "" for none
  } cases[] = {
      {"no quantity", position("Bitget", {{"qty", 0}}), {{}, 110.0, none}, false,
       tr(QStringLiteral("missing_account_symbol_quantity_cannot_set_tp_sl"))},
      {"no account", position("Bitget", {{"accountKey", " "}}), {{}, 110.0, none}, false,
       tr(QStringLiteral("missing_account_symbol_quantity_cannot_set_tp_sl"))},
      {"no symbol", position("Bitget", {{"symbol", ""}}), {{}, 110.0, none}, false,
       tr(QStringLiteral("missing_account_symbol_quantity_cannot_set_tp_sl"))},
      {"the take profit as it stands", position("OKX", {{"tp", 110}}), {{}, 110.000000005, none}, true, ""},
      {"another exchange with nothing asked", position("Kraken"), {{}, 0.0, 0.0}, false,
       tr(QStringLiteral("please_enter_tp_or_sl"))},
      {"a new stop loss of 0 that is no clear", position("HTX", {{"sl", 90}}), {{}, none, 0.0}, false,
       tr(QStringLiteral("invalid_stop_loss_price"))},
  };
  for (const auto& c : cases) {
    panel.calls.clear();
    FuturesPositionTpSlModifyIntent intent = c.intent;
    intent.row = c.row;
    service.futuresOpenOrders.assign({leg("HTX", "STOP_MARKET", "s1"), leg("Bitget", "STOP_MARKET", "s2")});
    EXPECT_EQ(changeTpSl(intent), c.result) << c.name;
    EXPECT_EQ(panel.calls, c.message.isEmpty() ? QStringList{} : QStringList{"message " + c.message}) << c.name;
    EXPECT_TRUE(log.isEmpty()) << c.name << ": " << log.join(u' ').toStdString();
  }
}

// The road's checks of the new leg run before the old one is cancelled: a
// leg the road would refuse (here: the account's exchange has no order
// adapter) never costs the standing one.
TEST_F(PositionUseCaseRoutesTest, ANewLegTheRoadRefusesCancelsNothing) {
  const QString gate = keyOf("Gate");
  Value standing = leg("HTX", "TAKE_PROFIT_MARKET", "t1");
  standing.insert(QStringLiteral("accountKey"), gate);
  service.futuresOpenOrders.assign({standing});
  EXPECT_FALSE(changeTpSl({position("HTX", {{"tp", 110}, {"accountKey", gate}}), 120.0, std::nullopt}));
  ASSERT_EQ(panel.calls.size(), 4) << panel.calls.join(u'\n').toStdString();
  EXPECT_EQ(panel.calls.mid(0, 3), (QStringList{"pending tp=120 sl=-", "cleared tp=1 sl=0", "error"}));
  EXPECT_EQ(panel.calls[3], "message " + UnavailableOrderAdapter::unavailableMessage(QStringLiteral("Gate"),
                                                                                     OrderMarketType::futures));
  EXPECT_EQ(service.futuresOpenOrders.size(), 1u);
  EXPECT_TRUE(log.isEmpty()) << log.join(u' ').toStdString();
}

TEST_F(PositionUseCaseRoutesTest, BybitSetsTheTradingStopEvenWhenTheOldConditionalOrderStays) {
  const Value stop = leg("ByBit", "STOP_MARKET", "b1");
  service.futuresOpenOrders.assign({stop});
  adapter("ByBit").cancelAnswers[QStringLiteral("b1")] = row({{"success", false}, {"message", "busy"}});
  ASSERT_TRUE(changeTpSl(
      {position("ByBit", {{"sl", 90}, {"tp", 120}, {"takeProfitPrice", 120}}), std::nullopt, 95.0, false, false}));
  EXPECT_EQ(log, QStringList{"futures:cancel:b1"});
  EXPECT_EQ(tradingStop->sent, QStringList{"BTCUSDT|LONG|tp=120|sl=95"}) << "the standing take profit is kept";
  EXPECT_TRUE(adapter("ByBit").submits.empty());
  EXPECT_EQ(panel.calls, (QStringList{"pending tp=- sl=95", "open"}));
}

TEST_F(PositionUseCaseRoutesTest, OkxAmendsWhatItCanAndReplacesOnlyWhatItCannot) {
  const struct {
    const char* name;
    Value row;
    ValueList listed;
    FuturesPositionTpSlModifyIntent intent;
    QStringList amends;
    QStringList log;
    const char* placedTrigger;  // "" when nothing is placed
    const char* inContracts;
  } cases[] = {
      {"a cleared stop loss is cancelled", position("OKX", {{"sl", 90}}), {leg("OKX", "STOP_MARKET", "o1")},
       {{}, std::nullopt, std::nullopt, false, true}, {}, {"futures:cancel:o1"}, "", ""},
      {"a take profit with its algo id is amended", position("OKX", {{"tp", 110}, {"tpAlgoId", "a7"}}), {},
       {{}, 115.0, std::nullopt}, {"a7|-|tp=115|sl=-"}, {}, "", ""},
      {"nothing to amend: a new leg is placed and the old one goes",
       position("OKX", {{"tp", 110}, {"qtyUnit", "contract"}}), {leg("OKX", "TAKE_PROFIT_MARKET", "o2")},
       {{}, 115.0, std::nullopt}, {}, {"futures:submit:", "futures:cancel:o2"}, "115", "true"},
      {"a position in base units is placed in base units", position("OKX", {{"tp", 110}, {"qtyUnit", "base"}}), {},
       {{}, 115.0, std::nullopt}, {}, {"futures:submit:"}, "115", "-"},
  };
  for (const auto& c : cases) {
    log.clear();
    panel.calls.clear();
    okxAmends->sent.clear();
    adapter("OKX").submits.clear();
    service.futuresOpenOrders.assign(std::vector<Value>(c.listed.begin(), c.listed.end()));
    FuturesPositionTpSlModifyIntent intent = c.intent;
    intent.row = c.row;
    // A listed order without an algo id has nothing an amend could name.
    EXPECT_TRUE(changeTpSl(intent)) << c.name << ": " << panel.calls.join(u'\n').toStdString();
    EXPECT_EQ(okxAmends->sent, c.amends) << c.name;
    EXPECT_EQ(log, c.log) << c.name;
    const std::vector<OrderRequest>& submits = adapter("OKX").submits;
    ASSERT_EQ(submits.size(), *c.placedTrigger ? 1u : 0u) << c.name;
    if (submits.empty()) continue;
    EXPECT_EQ(submits[0].triggerPrice, QString::fromLatin1(c.placedTrigger).toDouble()) << c.name;
    EXPECT_EQ(extraText(submits[0], "okxQuantityInContract"), QString::fromLatin1(c.inContracts)) << c.name;
    EXPECT_EQ(extraText(submits[0], "algoOrderType"), QStringLiteral("TAKE_PROFIT_MARKET")) << c.name;
  }
}

// Our list may be stale: the legs the exchange lists when the change starts
// are the ones replaced, so the position never holds two take profits.
TEST_F(PositionUseCaseRoutesTest, BitgetReplacesTheLegTheExchangeListsAndKeepsItShownUntilItIsListed) {
  const Value rowBefore = position("Bitget", {{"tp", 110}, {"sl", 90}});
  service.futuresPositions.assign({rowBefore});
  service.futuresOpenOrders.assign({});
  exchange(QStringLiteral("Bitget"))
      .answer(QStringLiteral("openOrders"), {leg("Bitget", "TAKE_PROFIT_MARKET", "g1"), leg("Bitget", "STOP_MARKET", "g2")});
  ASSERT_TRUE(changeTpSl({rowBefore, 120.0, std::nullopt}));

  EXPECT_EQ(log, (QStringList{"futures:submit:", "futures:cancel:g1"}));
  const OrderRequest& placed = adapter("Bitget").submits.at(0);
  const QString group = test::kFreshTpSlGroup;
  EXPECT_EQ(placed.side, OrderSide::sell);
  EXPECT_EQ(placed.type, OrderTypeKind::marketStopLoss);
  EXPECT_EQ(placed.quantity, 2);
  EXPECT_EQ(placed.triggerPrice, 120);
  EXPECT_EQ(placed.referencePrice, 101);
  EXPECT_TRUE(placed.reduceOnly.value_or(false));
  EXPECT_EQ(test::namingFreshGroups(extraText(placed, "clientAlgoId")), group + "_tp");
  EXPECT_EQ(extraText(placed, "positionSide"), QStringLiteral("LONG"));
  const std::optional<OrderService::RememberedPrice> cue =
      service.pendingTpSlCue(OrderRows::pendingPositionCueKey(keyOf("Bitget"), true, rowBefore));
  ASSERT_TRUE(cue);
  EXPECT_EQ(cue->price, 120);
  EXPECT_FALSE(service.pendingTpSlCue(OrderRows::pendingPositionCueKey(keyOf("Bitget"), false, rowBefore)));
  EXPECT_EQ(panel.calls, (QStringList{"pending tp=120 sl=-", "open"}));
}

// Without a fresh list of its legs a Bitget change moves nothing.
TEST_F(PositionUseCaseRoutesTest, BitgetChangesNothingWhenTheExchangeCannotListItsLegs) {
  service.futuresOpenOrders.assign({leg("Bitget", "TAKE_PROFIT_MARKET", "g1")});
  exchange(QStringLiteral("Bitget")).fail(QStringLiteral("openOrders"));
  EXPECT_FALSE(changeTpSl({position("Bitget", {{"tp", 110}}), 120.0, std::nullopt}));
  EXPECT_TRUE(log.isEmpty()) << log.join(u' ').toStdString();
  ASSERT_EQ(panel.calls.size(), 4) << panel.calls.join(u'\n').toStdString();
  EXPECT_EQ(panel.calls.mid(0, 3), (QStringList{"pending tp=120 sl=-", "cleared tp=1 sl=0", "error"}));
}

// The exchange refuses the new take profit of a change of both legs: on
// every exchange with position TP/SL the position keeps its old legs, the
// stop loss above all, and the alert gives the exchange's reason.
TEST_F(PositionUseCaseRoutesTest, ARefusedNewTakeProfitLeavesTheOldLegsOnEveryExchange) {
  const struct {
    const char* platform;
    QStringList log;  // what reached the order adapter
  } cases[] = {
      {"Binance", {"futures:submit:"}},
      {"Bitget", {"futures:submit:"}},
      {"HTX", {"futures:submit:"}},
      {"OKX", {"futures:submit:"}},
      {"ByBit", {}},  // the trading stop is refused; the old orders stay
  };
  const QString reason = QStringLiteral("Insufficient margin");
  tradingStop->reply = row({{"success", false}, {"message", reason}});
  for (const auto& c : cases) {
    log.clear();
    panel.calls.clear();
    test::RecordingOrderAdapter& venue = adapter(c.platform);
    venue.submits.clear();
    venue.submitResult = OrderResult::fail(reason, QString::fromLatin1(c.platform), QStringLiteral("rejected"));
    const ValueList listed{leg(c.platform, "TAKE_PROFIT_MARKET", "t1"), leg(c.platform, "STOP_MARKET", "s1")};
    service.futuresOpenOrders.assign(std::vector<Value>(listed.begin(), listed.end()));
    exchange(QString::fromLatin1(c.platform)).answer(QStringLiteral("openOrders"), listed);
    EXPECT_FALSE(changeTpSl({position(c.platform, {{"tp", 110}, {"sl", 90}}), 115.0, 85.0})) << c.platform;
    EXPECT_EQ(log, c.log) << c.platform;
    ASSERT_EQ(panel.calls.size(), 4) << c.platform << ": " << panel.calls.join(u'\n').toStdString();
    EXPECT_EQ(panel.calls[2], QStringLiteral("error")) << c.platform;
    EXPECT_EQ(panel.calls[3], "message " + reason) << c.platform;
    if (QLatin1String(c.platform) != QLatin1String("HTX")) continue;
    ASSERT_EQ(venue.submits.size(), 1u);
    EXPECT_EQ(extraText(venue.submits[0], "htxOrderKind"), QStringLiteral("TPSL"));
    EXPECT_EQ(extraText(venue.submits[0], "htxQuantityInContract"), QStringLiteral("-")) << "no unit, base units";
  }
}

TEST_F(PositionUseCaseRoutesTest, ACloseCountsInContractsExactlyWhenTheRowSaysSo) {
  const struct {
    const char* name;
    Value row;
    std::optional<double> quantity;
    QString refusal;         // "" when sent
    double sent;
    const char* inContracts;  // the exchange's contract key, "-" for none
  } cases[] = {
      {"HTX contracts by unit", position("HTX", {{"qty", 3}, {"qtyUnit", "contract"}}), std::nullopt, "", 3, "true"},
      {"HTX contracts by flag", position("HTX", {{"qty", 3}, {"htxQuantityInContract", true}}), 2.0, "", 2, "true"},
      {"HTX without a unit is never guessed", position("HTX", {{"qty", 3}}), std::nullopt, "", 3, "-"},
      {"HTX base units", position("HTX", {{"qty", 3}, {"qtyUnit", "base"}}), std::nullopt, "", 3, "-"},
      {"OKX contracts", position("OKX", {{"qty", 5}, {"quantityInContract", true}}), 2.0, "", 2, "true"},
      {"OKX without a unit", position("OKX", {{"qty", 0.5}}), std::nullopt, "", 0.5, "-"},
      {"half a contract", position("HTX", {{"qty", 3}, {"qtyUnit", "contract"}}), 0.5,
       tr(QStringLiteral("order_quantity_too_small_cannot_form_valid_contracts")), 0, ""},
      {"a fraction of a contract above one", position("OKX", {{"qty", 5}, {"qtyUnit", "Contract "}}), 2.5,
       tr(QStringLiteral("close_quantity_whole_contracts")), 0, ""},
      {"the size of a short is its magnitude", position("Bitget", {{"qty", -2}}), -0.5, "", 0.5, "-"},
      {"more than the position", position("Bitget", {{"qty", -2}}), 2.5,
       tr(QStringLiteral("close_quantity_cannot_exceed_position")), 0, ""},
      {"nothing to close", position("Bitget", {{"qty", 0}}), std::nullopt,
       tr(QStringLiteral("missing_account_symbol_quantity_cannot_close")), 0, ""},
      {"no account", position("Bitget", {{"accountKey", ""}}), std::nullopt,
       tr(QStringLiteral("missing_account_symbol_quantity_cannot_close")), 0, ""},
  };
  for (const auto& c : cases) {
    panel.calls.clear();
    for (auto& [name, a] : adapters) a->submits.clear();
    const QString platform = OrderRows::text(c.row.value(QStringLiteral("platform")));
    const bool sent = close({c.row, false, c.quantity, true});
    EXPECT_EQ(sent, c.refusal.isEmpty()) << c.name;
    const std::vector<OrderRequest>& submits = adapter(platform.toLatin1().constData()).submits;
    if (!c.refusal.isEmpty()) {
      EXPECT_EQ(panel.calls, QStringList{"failure partial_close_position_failed: " + c.refusal}) << c.name;
      EXPECT_TRUE(submits.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(submits.size(), 1u) << c.name;
    EXPECT_EQ(submits[0].quantity, c.sent) << c.name;
    EXPECT_TRUE(submits[0].reduceOnly.value_or(false)) << c.name;
    const char* key = platform == QLatin1String("OKX") ? "okxQuantityInContract" : "htxQuantityInContract";
    EXPECT_EQ(extraText(submits[0], key), QString::fromLatin1(c.inContracts)) << c.name;
    EXPECT_EQ(panel.calls, (QStringList{"closing 11", "close", "closing 00"})) << c.name;
  }
}

TEST_F(PositionUseCaseRoutesTest, ARefusedCloseKeepsTheMarkUntilTheMessageIsDismissed) {
  adapter("Bitget").submitResult = OrderResult::fail(QString(), QStringLiteral("Bitget"), QStringLiteral("rejected"));
  EXPECT_FALSE(close({position("Bitget"), true, std::nullopt, false}));
  EXPECT_EQ(panel.calls, (QStringList{"closing 10", "error", "failure close_position_failed: " +
                                                                 tr(QStringLiteral("please_retry_later")),
                                      "closing 00"}));
}

TEST_F(PositionUseCaseRoutesTest, ACancelIsRefusedWithoutAnAccountWhileMarkedOrWhileTheOrderMoves) {
  const Value order = row({{"accountKey", "id:3"}, {"platform", "Bitget"}, {"symbol", "BTCUSDT"}, {"orderId", "c1"}});
  const std::optional<OrderMoveGuard::Ticket> moving = service.moveGuard().tryBegin(OrderMoveGuard::keysOf("id:3", order));
  ASSERT_TRUE(moving);
  Value marked = order.shallowCopy();
  marked.insert(QStringLiteral("symbol"), QStringLiteral("ETHUSDT"));
  marked.insert(QStringLiteral("orderId"), QStringLiteral("c2"));
  panel.busy.insert(QStringLiteral("ETHUSDT"));
  Value anonymous = order.shallowCopy();
  anonymous.insert(QStringLiteral("accountKey"), QStringLiteral("  "));
  const struct {
    const char* name;
    Value row;
    QStringList calls;
  } cases[] = {
      {"no account", anonymous,
       {"failure cancel_failed: " + tr(QStringLiteral("missing_account_info_cannot_cancel"))}},
      {"already being cancelled", marked, {}},
      {"being moved", order, {"failure cancel_failed: " + tr(QStringLiteral("trade_line_move_in_progress"))}},
  };
  for (const auto& c : cases) {
    panel.calls.clear();
    OpenOrderCancelUseCase useCase(service);
    EXPECT_FALSE(test::awaitSync(useCase.execute({c.row, OpenOrderCancelKind::futures}, panel.cancel()))) << c.name;
    EXPECT_EQ(panel.calls, c.calls) << c.name;
  }
  EXPECT_TRUE(log.isEmpty()) << log.join(u' ').toStdString();
}

}  // namespace
}  // namespace kw
