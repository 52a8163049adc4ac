#include "exchanges/htx/futures/htx_swap_payload.h"

#include "common/i18n/translation.h"
#include "exchanges/htx/htx_service.h"
#include "foundation/json_reader.h"
#include "foundation/json_writer.h"
#include "foundation/scheduler.h"
#include "foundation/service_registry.h"
#include "services/settings/order_config_service.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

Value jsonValue(const char* text) { return json::parseText(QString::fromUtf8(text)).value; }

OrderRequest futures(double quantity, const char* extra = "{}") {
  OrderRequest request;
  request.symbol = QStringLiteral("BTCUSDT");
  request.marketType = OrderMarketType::futures;
  request.quantity = quantity;
  request.extra = jsonValue(extra);
  return request;
}

TEST(HtxSwapPayload, WholeContractsRoundDownWithinATolerance) {
  const htx::ContractMeta milli{0.001, 0.1};
  const char* const blueprint =
      R"({"source":"blueprint","qtyMode":"percent","submitQuantityUnit":"quote","availableCapital":%1})";
  struct Case {
    const char* name;
    double quantity;
    QString extra;
    bool reduceOnly;
    qint64 volume;  // 0: refused
    bool adjusted, promoted;
  };
  const Case cases[] = {
      // 0.043 / 0.001 is 42.99999999999999 in binary: still 43 contracts.
      {"a whole number of contracts in decimal", 0.043, "{}", false, 43, false, false},
      {"a fraction is cut", 0.0153, "{}", false, 15, true, false},
      {"already in contracts", 3, R"({"htxQuantityInContract":true})", false, 3, false, false},
      {"text is no truth value", 3, R"({"quantityInContract":"true"})", false, 3000, false, false},
      {"half a contract", 0.0005, "{}", false, 0, false, false},
      {"half a contract closing all", 0.0005, R"({"closeAll":true})", true, 1, true, true},
      {"close all needs reduce-only", 0.0005, R"({"closeAll":true})", false, 0, false, false},
      {"strategy percent within capital", 0.0005, QString::fromLatin1(blueprint).arg(100), false, 1, true, true},
      {"strategy percent beyond capital", 0.0005, QString::fromLatin1(blueprint).arg(40), false, 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OrderRequest request = futures(c.quantity, c.extra.toUtf8().constData());
    request.reduceOnly = c.reduceOnly;
    request.referencePrice = 50000;
    const htx::VolumeCheck check = htx::checkOrderVolume(&milli, request);
    EXPECT_EQ(check.valid, c.volume > 0);
    EXPECT_EQ(check.volume, c.volume);
    EXPECT_EQ(check.adjusted, c.adjusted);
    EXPECT_EQ(check.promotedToMinVolume, c.promoted);
    if (c.volume == 0) {
      EXPECT_EQ(check.message, tr(QStringLiteral("order_quantity_too_small_approx_less_than_one_contract"),
                                  {{QStringLiteral("raw"), QStringLiteral("0.5")}}));
    }
  }
  OrderRequest risky = futures(0.0005, R"({"source":"blueprint","qtyMode":"percentage","normalizedFromQuote":true,
                                          "availableCapital":100,"riskMaxOrderValue":30})");
  risky.referencePrice = 50000;
  EXPECT_FALSE(htx::checkOrderVolume(&milli, risky).valid);
  EXPECT_EQ(htx::checkOrderVolume(&milli, futures(0)).message, tr(QStringLiteral("order_quantity_invalid")));
  EXPECT_EQ(htx::checkOrderVolume(nullptr, futures(1)).message, tr(QStringLiteral("contract_face_value_fetch_failed")));
}

TEST(HtxSwapPayload, PricesOnTheTick) {
  const std::tuple<double, double, double> cases[] = {
      {0.1, 50000.37, 50000.4}, {0.5, 10.3, 10.5}, {0.0001, 0.123456, 0.1235}, {0.0001, 0.00004, 0}, {1, -5, 0}};
  for (const auto& [tick, price, expected] : cases) {
    const htx::ContractMeta meta{1, tick};
    EXPECT_EQ(htx::normalizePriceByMeta(&meta, price), expected) << price << " on " << tick;
  }
  EXPECT_EQ(htx::normalizePriceByMeta(nullptr, 10.37), 10.37);
  EXPECT_EQ(htx::resolveTickDecimals(0.0001), 4);
  EXPECT_EQ(htx::resolveTickDecimals(0.5), 1);

  const std::tuple<const char*, double, double> rows[] = {
      {R"({"price_place":2})", 1, 0.01},
      {R"({})", 1, 0.0001},
      {R"({"extra":{"contract_size":0.001,"price_tick":"0.1"}})", 0.001, 0.1},
      {R"({"extra":"{\"contractSize\":0.01,\"PRICE_FILTER\":{\"tickSize\":\"0.05\"}}"})", 0.01, 0.05},
  };
  for (const auto& [row, size, tick] : rows) {
    const htx::ContractMeta meta = htx::contractMetaOfCatalogRow(jsonValue(row));
    EXPECT_EQ(meta.contractSize, size) << row;
    EXPECT_EQ(meta.priceTick, tick) << row;
  }
}

class HtxSwapPayloadSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    orderConfig = &ServiceRegistry::instance().put(std::make_unique<OrderConfigService>());
    setTime(&time, &time);
  }
  void TearDown() override {
    setTime(nullptr, nullptr);
    ServiceRegistry::instance().reset();
  }
  OrderConfigService* orderConfig = nullptr;
  ManualScheduler time;
};

TEST_F(HtxSwapPayloadSettings, LeverageAndPriceTypes) {
  orderConfig->lever().set(7);
  const std::pair<const char*, qint64> levers[] = {
      {R"({"lever":"20"})", 20}, {R"({"lever":"0"})", 1}, {R"({"lever":"x"})", 7}, {"{}", 7}};
  for (const auto& [extra, lever] : levers) EXPECT_EQ(htx::resolveLeverage(futures(1, extra)), lever) << extra;

  struct Case {
    OrderTypeKind type;
    const char* tif;
    const char* priceType;
  };
  const Case types[] = {{OrderTypeKind::market, "IOC", "opponent"},
                        {OrderTypeKind::limit, "fok", "fok"},
                        {OrderTypeKind::limit, "ioc", "ioc"},
                        {OrderTypeKind::limit, "GTC", "limit"}};
  for (const Case& c : types) {
    OrderRequest request = futures(1);
    request.type = c.type;
    request.timeInForce = QString::fromLatin1(c.tif);
    EXPECT_EQ(htx::resolveOrderPriceType(request), QString::fromLatin1(c.priceType)) << c.tif;
  }
}

TEST(HtxSwapPayload, TpSlOrdersAndTheirLegs) {
  struct Case {
    const char* name;
    OrderSide side;
    bool reduceOnly;
    const char* extra;
    double trigger;
    bool tpSl;
    const char* leg;
  };
  const Case cases[] = {
      {"reduce-only stop market", OrderSide::sell, true, R"({"algoOrderType":"STOP_MARKET"})", 90, true, "sl"},
      {"the same opening", OrderSide::sell, false, R"({"algoOrderType":"STOP_MARKET"})", 90, false, "sl"},
      {"marked TPSL above the price", OrderSide::sell, false, R"({"htxOrderKind":"TPSL"})", 110, true, "tp"},
      {"marked TPSL below the price", OrderSide::sell, false, R"({"htxOrderKind":"TPSL"})", 90, true, "sl"},
      {"a leg named", OrderSide::buy, false, R"({"tpsl_order_type":"TP"})", 90, true, "tp"},
      {"marked a plan", OrderSide::buy, true, R"({"htxOrderKind":"plan","tpsl_order_type":"tp"})", 90, false, "tp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OrderRequest request = futures(1, c.extra);
    request.type = OrderTypeKind::marketStopLoss;
    request.side = c.side;
    request.reduceOnly = c.reduceOnly;
    request.referencePrice = 100;
    request.triggerPrice = c.trigger;
    EXPECT_EQ(htx::isTpSlOrderRequest(request), c.tpSl);
    EXPECT_EQ(htx::resolveTpSlOrderSide(request), QString::fromLatin1(c.leg));
  }
}

TEST_F(HtxSwapPayloadSettings, SocketMessagesInHtxsForm) {
  const htx::ContractMeta meta{0.001, 0.1};
  OrderRequest limit = futures(0.043, R"({"lever":"5","tp_trigger_price":"70000.04","slTriggerPx":60000})");
  limit.type = OrderTypeKind::limit;
  limit.side = OrderSide::sell;
  limit.price = 65000.06;
  limit.reduceOnly = true;
  OrderRequest stop = futures(0.002, R"({"lever":"5","trigger_type":"GE"})");
  stop.type = OrderTypeKind::limitStopLoss;
  stop.triggerPrice = 70000.01;
  stop.price = 70010;
  OrderRequest sl = futures(0.002, R"({"tpsl_order_type":"sl"})");
  sl.type = OrderTypeKind::marketStopLoss;
  sl.side = OrderSide::sell;
  sl.reduceOnly = true;
  sl.triggerPrice = 95;
  const std::pair<Value, const char*> cases[] = {
      {htx::buildFuturesOrderWsPayload("BTC-USDT", &meta, "", limit, "c1", 43, "123"),
       R"({"op":"create_cross_order","cid":"c1","data":{"contract_code":"BTC-USDT","direction":"sell","volume":43,)"
       R"("offset":"close","lever_rate":5,"order_price_type":"limit","price":65000.1,"tp_trigger_price":70000.0,)"
       R"("tp_order_price_type":"optimal_5","sl_trigger_price":60000.0,"sl_order_price_type":"optimal_5",)"
       R"("reduce_only":1,"client_order_id":123}})"},
      {htx::buildFuturesOrderWsPayload("BTC-USDT", &meta, " create_trigger_order ", stop, "c2", 2),
       R"({"op":"create_trigger_order","cid":"c2","data":{"contract_code":"BTC-USDT","direction":"buy","volume":2,)"
       R"("offset":"open","lever_rate":5,"trigger_type":"ge","trigger_price":70000.0,"order_price_type":"limit",)"
       R"("order_price":70010.0}})"},
      {htx::buildFuturesOrderWsPayload("BTC-USDT", &meta, "", sl, "c3", 2),
       R"({"op":"create_cross_tpsl_order","cid":"c3","data":{"contract_code":"BTC-USDT","direction":"sell",)"
       R"("volume":2,"sl_trigger_price":95.0,"sl_order_price_type":"optimal_20"}})"},
  };
  for (const auto& [payload, expected] : cases) EXPECT_EQ(json::writeText(payload), QString::fromUtf8(expected));
  EXPECT_TRUE(htx::hasAttachedTpSlInNormalOrder(limit));
  EXPECT_FALSE(htx::hasAttachedTpSlInNormalOrder(stop));
}

TEST_F(HtxSwapPayloadSettings, ClientOrderIdsInHtxsNumericForm) {
  EXPECT_EQ(htx::normalizeClientOrderId(std::nullopt), QString());
  EXPECT_EQ(htx::normalizeClientOrderId(QStringLiteral("  ")), QString());
  EXPECT_EQ(htx::normalizeClientOrderId(QStringLiteral(" 123456789012345678 ")), QStringLiteral("123456789012345678"));
  for (const char* id : {"1234567890123456789", "abc", "kw-7f3a"}) {
    const QString replaced = htx::normalizeClientOrderId(QString::fromLatin1(id));
    EXPECT_EQ(replaced.size(), 18) << id;
    EXPECT_TRUE(replaced.startsWith(u"1700000000000")) << id;
  }
  EXPECT_NE(htx::normalizeClientOrderId(QStringLiteral("abc")), htx::normalizeClientOrderId(QStringLiteral("abd")));
}

TEST(HtxSwapPayload, AnswersCarryTheVolumeSent) {
  const htx::ContractMeta meta{0.001, 0.1};
  const Value out = htx::augmentSubmitRawWithVolume(&meta, jsonValue(R"({"order_id":1,"htxRawVolume":"x"})"),
                                                    htx::VolumeCheck::ok(1, true, 0.5, true));
  EXPECT_EQ(json::writeText(out), QStringLiteral(R"({"order_id":1,"htxRawVolume":0.5,"htxSubmittedVolume":1,)"
                                                 R"("htxPromotedToMinVolume":true,"normalizedQuantity":0.001,)"
                                                 R"("normalizedQuantityUnit":"base"})"));
  EXPECT_EQ(htx::augmentSubmitRawWithVolume(nullptr, Value("x"), htx::VolumeCheck::ok(2, false, 2)).value("raw"),
            Value("x"));
}

TEST(HtxContractMeta, LookedUpOnceAndCachedByCode) {
  HtxService service;
  EXPECT_EQ(service.resolveCachedContractSize(QStringLiteral("BTC-USDT")), 0);
  EXPECT_FALSE(service.resolveContractMeta(QStringLiteral("BTC-USDT"), true));
}

}  // namespace
}  // namespace kw
