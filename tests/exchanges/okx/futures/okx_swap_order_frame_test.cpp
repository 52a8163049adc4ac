#include "exchanges/okx/futures/okx_swap_order_frame.h"

#include "common/i18n/translation.h"
#include "foundation/errors.h"
#include "foundation/json_reader.h"
#include "foundation/json_writer.h"
#include "support/scoped_locale.h"

#include <gtest/gtest.h>

namespace kw::okx {
namespace {

Value json(const char* text) { return json::parse(QByteArrayView(text)).value; }

OrderRequest swapOrder(OrderTypeKind type, OrderSide side, double quantity, const char* extra = "{}") {
  return OrderRequest{.symbol = QStringLiteral("BTC-USDT-SWAP"), .marketType = OrderMarketType::futures,
                      .side = side, .type = type, .quantity = quantity, .extra = json(extra)};
}

TEST(OkxSwapOrderFrame, InstrumentIdsAndSplits) {
  const struct {
    const char* symbol;
    OrderMarketType market;
    const char* instId;
  } cases[] = {
      {" btcusdt ", OrderMarketType::futures, "BTC-USDT-SWAP"},
      {"ETH-USDT", OrderMarketType::futures, "ETH-USDT-SWAP"},
      {"BTC-USD-SWAP", OrderMarketType::futures, "BTC-USD-SWAP"},
      {"eth-usdt-perp", OrderMarketType::futures, "ETH-USDT-PERP"},
      {"ethusdc", OrderMarketType::spot, "ETH-USDC"},
      {"abcxyz", OrderMarketType::futures, "ABCXYZ"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(resolveInstId(QString::fromLatin1(c.symbol), c.market), QString::fromLatin1(c.instId)) << c.symbol;
  }
  ASSERT_TRUE(splitInstId(QStringLiteral("BTC-USDT-SWAP")));
  EXPECT_EQ(splitInstId(QStringLiteral("BTC-USDT-SWAP"))->quote, QStringLiteral("USDT"));
  EXPECT_FALSE(splitInstId(QStringLiteral("BTCUSDT")));
  EXPECT_EQ(catalogModeOf(QStringLiteral("BTC-USDT-SWAP")), QStringLiteral("USDT"));
  EXPECT_EQ(catalogModeOf(QStringLiteral("ETH-USDC-SWAP")), QStringLiteral("USDC"));
  EXPECT_EQ(catalogModeOf(QStringLiteral("BTC-USD-SWAP")), QStringLiteral("COIN"));
  EXPECT_EQ(catalogModeOf(QStringLiteral("BTCUSDT")), QString());
}

TEST(OkxSwapOrderFrame, CatalogRowsToRules) {
  const struct {
    const char* name;
    const char* row;
    SwapSymbolMeta meta;
  } cases[] = {
      {"extra as JSON text",
       R"({"extra":"{\"tickSz\":\"0.1\",\"lotSz\":\"1\",\"minSz\":\"1\",\"ctVal\":\"0.01\",\"ctValCcy\":\"BTC\",\"instIdCode\":\" 10459 \"}","settleCcy":"USDT"})",
       {"10459", 0.1, 1, 1, 0.01, "BTC", "USDT"}},
      {"price place 2, no tick", R"({"price_place":2,"lotSz":1,"minSz":1,"ctVal":1})", {"", 0.01, 1, 1, 1, "", ""}},
      {"price place 0", R"({"price_place":"0","lotSz":1,"minSz":1,"ctVal":1})", {"", 1, 1, 1, 1, "", ""}},
      {"negative price place", R"({"price_place":-1,"lotSz":1,"minSz":1,"ctVal":1})", {"", 0, 1, 1, 1, "", ""}},
      {"empty tick taken, then the price place", R"({"extra":{"tickSz":""},"tickSize":"0.5","price_place":1})",
       {"", 0.1, 0, 0, 0, "", ""}},
      {"extra that is no JSON", R"({"extra":"not json","ctVal":"2","lotSize":"x"})", {"", 0, 0, 0, 2, "", ""}},
      {"lot-size map", R"({"extra":{"LOT_SIZE":{"stepSize":"0.1"}},"minTradeNum":"0.1"})", {"", 0, 0.1, 0.1, 0, "", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(swapSymbolMetaFromRow(json(c.row)), c.meta);
  }
  EXPECT_FALSE((SwapSymbolMeta{"", 0.1, 0, 1, 1, "", ""}).strong());
  EXPECT_TRUE((SwapSymbolMeta{"", 0.1, 1, 1, 1, "", ""}).strong());
}

TEST(OkxSwapOrderFrame, WholeContractsAndFlooredPrices) {
  const SwapSymbolMeta linear{"10459", 0.05, 1, 1, 0.01, "BTC", "USDT"};
  const SwapSymbolMeta inverse{"", 0.1, 1, 1, 100, "USD", "BTC"};
  const struct {
    const char* name;
    SwapSymbolMeta meta;
    const char* symbol;
    double quantity;
    std::optional<double> price;
    const char* extra;
    double contracts;
    const char* sz;
  } cases[] = {
      {"base to contracts, floored to the lot", linear, "BTC-USDT-SWAP", 0.015, 100.07, "{}", 1, "1"},
      {"below the minimum", linear, "BTC-USDT-SWAP", 0.005, std::nullopt, "{}", 0, "0"},
      {"contract value in the quote", inverse, "BTC-USD-SWAP", 0.01, 50000, "{}", 5, "5"},
      {"already in contracts", linear, "BTC-USDT-SWAP", 3.7, std::nullopt, R"({"okxQuantityInContract":true})", 3, "3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OrderRequest request = swapOrder(OrderTypeKind::limit, OrderSide::buy, c.quantity, c.extra);
    request.symbol = QString::fromLatin1(c.symbol);
    request.price = c.price;
    const OrderRequest sized = applySymbolMeta(c.meta, request);
    EXPECT_DOUBLE_EQ(sized.quantity, c.contracts);
    EXPECT_EQ(sized.extra.value(QStringLiteral("okxFormattedSz")).toString(), QString::fromLatin1(c.sz));
  }
  OrderRequest priced = swapOrder(OrderTypeKind::limit, OrderSide::sell, 0.02);
  priced.price = 100.07;
  const OrderRequest sized = applySymbolMeta(linear, priced);
  EXPECT_EQ(sized.extra.value(QStringLiteral("okxFormattedPx")).toString(), QStringLiteral("100.05"));
  EXPECT_EQ(sized.extra.value(QStringLiteral("okxInstIdCode")).toString(), QStringLiteral("10459"));
  const Value args = frameArgs(buildSwapOrderFrame(sized, QStringLiteral("okx1700000000000000")));
  EXPECT_EQ(args.value(QStringLiteral("px")).toString(), QStringLiteral("100.05"));
  EXPECT_EQ(args.value(QStringLiteral("sz")).toString(), QStringLiteral("2"));
  EXPECT_EQ(args.value(QStringLiteral("instIdCode")).toString(), QStringLiteral("10459"));
}

// The argument object as it goes out, field order included.
TEST(OkxSwapOrderFrame, FramesOfEachKind) {
  test::ScopedLocale locale{kLocaleEnUs};
  const QString id = QStringLiteral("okx1700000000123123");
  const auto frameOf = [&](OrderRequest request, std::optional<double> price, std::optional<double> trigger,
                           std::optional<QString> tif = std::nullopt, std::optional<bool> reduceOnly = std::nullopt,
                           std::optional<QString> clientId = std::nullopt) {
    request.price = price;
    request.triggerPrice = trigger;
    request.timeInForce = tif;
    request.reduceOnly = reduceOnly;
    request.clientOrderId = clientId;
    return json::writeText(buildSwapOrderFrame(request, id));
  };
  const struct {
    const char* name;
    QString frame;
    const char* expected;
  } cases[] = {
      {"market, a made client id",
       frameOf(swapOrder(OrderTypeKind::market, OrderSide::buy, 2), std::nullopt, std::nullopt),
       R"({"id":"okx1700000000123123","op":"order","args":[{"instId":"BTC-USDT-SWAP","tdMode":"cross","side":"buy","ordType":"market","sz":"2","clOrdId":"jvokx1700000000123123"}]})"},
      {"market with IOC stays market",
       frameOf(swapOrder(OrderTypeKind::market, OrderSide::sell, 1), std::nullopt, std::nullopt, "IOC", false, "my-id_1"),
       R"({"id":"okx1700000000123123","op":"order","args":[{"instId":"BTC-USDT-SWAP","tdMode":"cross","side":"sell","ordType":"market","sz":"1","reduceOnly":false,"clOrdId":"myid1"}]})"},
      {"limit with IOC, a hedged side",
       frameOf(swapOrder(OrderTypeKind::limit, OrderSide::buy, 1, R"({"positionSide":"long","tdMode":"isolated"})"), 100,
               std::nullopt, " ioc "),
       R"({"id":"okx1700000000123123","op":"order","args":[{"instId":"BTC-USDT-SWAP","tdMode":"isolated","side":"buy","ordType":"ioc","sz":"1","px":"100","posSide":"long","clOrdId":"jvokx1700000000123123"}]})"},
      {"limit with both legs",
       frameOf(swapOrder(OrderTypeKind::limit, OrderSide::buy, 1, R"({"tp_trigger_price":110,"slTriggerPx":"90"})"), 100,
               std::nullopt, std::nullopt, std::nullopt, "c1"),
       R"({"id":"okx1700000000123123","op":"order","args":[{"instId":"BTC-USDT-SWAP","tdMode":"cross","side":"buy","ordType":"limit","sz":"1","px":"100","attachAlgoOrds":[{"tpOrdPx":"110","tpOrdKind":"limit","slTriggerPx":"90","slOrdPx":"-1","slTriggerPxType":"last","attachAlgoClOrdId":"c1att"}],"clOrdId":"c1"}]})"},
      {"market with a take-profit on the mark",
       frameOf(swapOrder(OrderTypeKind::market, OrderSide::sell, 1, R"({"tp_trigger_price":90,"triggerPriceType":"MARK"})"),
               std::nullopt, std::nullopt, std::nullopt, std::nullopt, "c2"),
       R"({"id":"okx1700000000123123","op":"order","args":[{"instId":"BTC-USDT-SWAP","tdMode":"cross","side":"sell","ordType":"market","sz":"1","attachAlgoOrds":[{"tpTriggerPx":"90","tpOrdPx":"-1","tpTriggerPxType":"mark","attachAlgoClOrdId":"c2att"}],"clOrdId":"c2"}]})"},
      {"conditional stop-loss",
       frameOf(swapOrder(OrderTypeKind::marketStopLoss, OrderSide::sell, 1, R"({"algoOrderType":"STOP_MARKET"})"),
               std::nullopt, 95, std::nullopt, true, "s1"),
       R"({"id":"okx1700000000123123","op":"order-algo","args":[{"instId":"BTC-USDT-SWAP","tdMode":"cross","side":"sell","ordType":"conditional","sz":"1","slTriggerPx":"95","slOrdPx":"-1","slTriggerPxType":"last","reduceOnly":true,"algoClOrdId":"s1"}]})"},
      {"trigger order with its price",
       frameOf(swapOrder(OrderTypeKind::limitStopLoss, OrderSide::buy, 1, R"({"okxOrderKind":"trigger","clientAlgoId":"a-1"})"),
               101, 100, "IOC"),
       R"({"id":"okx1700000000123123","op":"order-algo","args":[{"instId":"BTC-USDT-SWAP","tdMode":"cross","side":"buy","ordType":"trigger","sz":"1","px":"101","triggerPx":"100","orderPx":"101","triggerPxType":"last","algoClOrdId":"a1"}]})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.frame.toStdString(), std::string(c.expected));
  }
  // Without a client id the legs' id is the request id's.
  EXPECT_TRUE(frameOf(swapOrder(OrderTypeKind::market, OrderSide::buy, 1, R"({"sl_trigger_price":90})"), std::nullopt,
                      std::nullopt)
                  .contains(QStringLiteral("\"attachAlgoClOrdId\":\"okx1700000000123123att\"")));
}

TEST(OkxSwapOrderFrame, RefusedFrames) {
  test::ScopedLocale locale{kLocaleEnUs};
  Translations::instance().reset();
  Translation::ensureRegistered();
  const struct {
    const char* name;
    OrderRequest request;
    std::optional<double> price, trigger;
    const char* refusal;
  } cases[] = {
      {"limit without a price", swapOrder(OrderTypeKind::limit, OrderSide::buy, 1), std::nullopt, std::nullopt,
       "Exception: Limit order is missing a valid order price"},
      {"stop without a trigger", swapOrder(OrderTypeKind::marketStopLoss, OrderSide::buy, 1), std::nullopt, 0,
       "Exception: Take profit / stop loss order is missing a valid trigger price"},
      {"negative take-profit", swapOrder(OrderTypeKind::market, OrderSide::buy, 1, R"({"tp_trigger_price":-5})"),
       std::nullopt, std::nullopt, nullptr},
      {"a buy's take-profit below its stop-loss",
       swapOrder(OrderTypeKind::market, OrderSide::buy, 1, R"({"tp_trigger_price":90,"sl_trigger_price":110})"),
       std::nullopt, std::nullopt, "The take-profit must be above the stop-loss for a buy, and below it for a sell"},
      {"a sell's take-profit above its stop-loss",
       swapOrder(OrderTypeKind::limitStopLoss, OrderSide::sell, 1,
                 R"({"okxOrderKind":"TRIGGER","tp_trigger_price":110,"sl_trigger_price":90})"),
       100, 100, "The take-profit must be above the stop-loss for a buy, and below it for a sell"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OrderRequest request = c.request;
    request.price = c.price;
    request.triggerPrice = c.trigger;
    try {
      buildSwapOrderFrame(request, QStringLiteral("okx1"));
      ADD_FAILURE() << "built";
    } catch (const Error& error) {
      if (c.refusal)
        EXPECT_EQ(error.text(), QString::fromUtf8(c.refusal));
      else
        EXPECT_FALSE(error.text().isEmpty());
    }
  }
  Translations::instance().reset();
}

}  // namespace
}  // namespace kw::okx
