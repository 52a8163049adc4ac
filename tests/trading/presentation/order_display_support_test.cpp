#include "trading/presentation/order_display_support.h"

#include "support/scoped_locale.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

Value row(std::initializer_list<std::pair<QString, Value>> entries) { return Value::object(entries); }
Value list(std::initializer_list<Value> items) { return Value(ValueList(items)); }

TEST(FuturesOrderDisplaySupportTest, PositionHistoryPnlRatioPerExchange) {
  const struct {
    const char* name;
    Value row;
    double ratio;
  } cases[] = {
      {"Binance: realized pnl over margin", row({{"platform", "Binance"}, {"unrealizedPnl", 0}, {"realizedPnl", "5"}, {"margin", 50}}), 10},
      {"Binance without margin uses its ratio key", row({{"platform", "BINANCE"}, {"realizedPnl", 5}, {"roe", "0.5"}}), 50},
      {"pnlRatio is already a percentage", row({{"platform", "OKX"}, {"pnlRatio", 0.12}}), 0.12},
      {"a fraction is made a percentage", row({{"platform", "OKX"}, {"profitRate", "0.12"}}), 12},
      {"a value beyond 1 is one already", row({{"platform", "OKX"}, {"roe", 35}}), 35},
      {"a negative fraction", row({{"platform", "Bybit"}, {"yieldRate", "-0.25"}}), -25},
      {"a blank or '--' key is passed over", row({{"platform", "OKX"}, {"pnlRatio", "--"}, {"roe", " "}, {"roeRate", "0.2"}}), 20},
      {"only '--': pnl over notional", row({{"platform", "OKX"}, {"pnlRatio", "--"}, {"realizedPnl", 2}, {"openNotional", "200"}}), 1},
      {"only '--' and no notional", row({{"platform", "OKX"}, {"pnlRatio", "--"}, {"realizedPnl", 2}}), 0},
      {"unparsable text reads 0", row({{"platform", "HTX"}, {"pnlRate", "abc"}, {"realizedPnl", 2}, {"openNotional", 100}}), 0},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(FuturesOrderDisplaySupport::resolvePositionHistoryPnlRatio(c.row), c.ratio) << c.name;
  }
}

TEST(FuturesOrderDisplaySupportTest, NormalizedHistoryRowHasTheListKeysAndSizesPerExchange) {
  const Value binance = row({{"platform", "Binance"}, {"qty", "3"}, {"executedQty", 1}, {"price", "101.5"}, {"extra", 1}});
  const Value normalized = FuturesOrderDisplaySupport::normalizeHistoryOrderDisplayRow(binance);
  QStringList keys;
  for (const auto& [name, value] : normalized.asMap()) keys << name;
  EXPECT_EQ(keys, (QStringList{"platform", "account", "symbol", "marginCoin", "productType", "side", "type", "typeLabel",
                               "price", "qty", "executedQty", "quoteQty", "quoteExecutedQty", "baseQty", "stopPrice",
                               "takeProfitPrice", "stopLossPrice", "timeInForce", "status", "statusLabel", "time",
                               "triggerType", "quoteAsset", "baseAsset", "reduceOnly", "clientOrderId", "clientAlgoId",
                               "algoId", "orderId"}));
  EXPECT_EQ(normalized.value("symbol").toString(), QString());
  EXPECT_EQ(normalized.value("reduceOnly").toBool(), false);
  EXPECT_FALSE(binance.contains("symbol"));

  const struct {
    const char* name;
    Value row;
    double quoteQty, quoteExecutedQty, baseQty;
  } cases[] = {
      {"Binance sizes in quote", binance, 3, 1, 0},
      {"OKX sizes in base", row({{"platform", "okx"}, {"qty", 3}, {"executedQty", "1"}}), 0, 0, 3},
      {"own sizes win", row({{"platform", "OKX"}, {"qty", 3}, {"quoteQty", 9}, {"quoteExecutedQty", 4}, {"baseQty", 2}}), 9, 4, 2},
  };
  for (const auto& c : cases) {
    const Value out = FuturesOrderDisplaySupport::normalizeHistoryOrderDisplayRow(c.row);
    EXPECT_DOUBLE_EQ(out.value("quoteQty").toDouble(), c.quoteQty) << c.name;
    EXPECT_DOUBLE_EQ(out.value("quoteExecutedQty").toDouble(), c.quoteExecutedQty) << c.name;
    EXPECT_DOUBLE_EQ(out.value("baseQty").toDouble(), c.baseQty) << c.name;
  }
  EXPECT_TRUE(FuturesOrderDisplaySupport::normalizeHistoryOrderDisplayRow(row({{"avgPrice", "--"}})).contains("avgPrice"));
}

TEST(FuturesOrderDisplaySupportTest, HistoryStatusRevokedOnOkxAndBybitInBothLanguages) {
  for (const Locale& locale : {kLocaleEnUs, kLocaleZhCn}) {
    test::ScopedLocale scoped{locale};
    const QString canceled = tr("canceled_label");
    EXPECT_EQ(FuturesOrderDisplaySupport::resolveHistoryStatusText(row({{"platform", " bybit "}}), canceled), tr("revoked_label"));
    EXPECT_EQ(FuturesOrderDisplaySupport::resolveHistoryStatusText(row({{"platform", "OKX"}}), canceled), tr("revoked_label"));
    EXPECT_EQ(FuturesOrderDisplaySupport::resolveHistoryStatusText(row({{"platform", "Binance"}}), canceled), canceled);
    EXPECT_EQ(FuturesOrderDisplaySupport::resolveHistoryStatusText(row({{"platform", "OKX"}}), "FILLED"), "FILLED");
  }
  // A label translated before a language switch is no longer the word.
  test::ScopedLocale english{kLocaleEnUs};
  const QString englishCanceled = tr("canceled_label");
  test::ScopedLocale chinese{kLocaleZhCn};
  EXPECT_EQ(FuturesOrderDisplaySupport::resolveHistoryStatusText(row({{"platform", "OKX"}}), englishCanceled), englishCanceled);
}

TEST(FuturesOrderDisplaySupportTest, ConditionalOrderKinds) {
  const struct {
    const char* name;
    Value row;
    bool market, combined;
  } cases[] = {
      {"Binance stop market", row({{"platform", "Binance"}, {"type", "STOP_MARKET"}}), true, false},
      {"Binance take profit with a limit label", row({{"platform", "Binance"}, {"type", "TAKE_PROFIT"}, {"typeLabel", "Limit"}}), false, false},
      {"Binance take profit limit type", row({{"platform", "Binance"}, {"type", "TAKE_PROFIT_LIMIT"}}), false, false},
      {"Bybit by plan type", row({{"platform", "Bybit"}, {"planType", "StopLoss"}}), true, false},
      {"Bybit only a price", row({{"platform", "Bybit"}, {"takeProfitPrice", "105"}}), true, false},
      {"OKX with only a take profit", row({{"platform", "OKX"}, {"takeProfitPrice", 105}}), false, false},
      {"OKX with both prices", row({{"platform", "OKX"}, {"takeProfitPrice", 105}, {"stopLossPrice", "95"}}), true, true},
      {"Bitget profit-loss plan", row({{"platform", "Bitget"}, {"planType", "profit_loss"}}), true, true},
      {"HTX TPSL label", row({{"platform", "HTX"}, {"typeLabel", "tpsl order"}}), true, true},
      {"a plain limit order", row({{"platform", "Binance"}, {"type", "LIMIT"}}), false, false},
  };
  test::ScopedLocale english{kLocaleEnUs};
  for (const auto& c : cases) {
    EXPECT_EQ(FuturesOrderDisplaySupport::isMarketTpSlConditionalOrder(c.row), c.market) << c.name;
    EXPECT_EQ(FuturesOrderDisplaySupport::isTpSlCombinedConditionalOrder(c.row), c.combined) << c.name;
  }
  // Labels are read in the current language.
  for (const Locale& locale : {kLocaleEnUs, kLocaleZhCn}) {
    test::ScopedLocale scoped{locale};
    EXPECT_TRUE(FuturesOrderDisplaySupport::isTpSlCombinedConditionalOrder(row({{"typeLabel", tr("take_profit_stop_loss")}})));
    EXPECT_TRUE(FuturesOrderDisplaySupport::isMarketTpSlConditionalOrder(
        row({{"platform", "Binance"}, {"typeLabel", tr("stop_loss_label")}})));
    EXPECT_FALSE(FuturesOrderDisplaySupport::isMarketTpSlConditionalOrder(
        row({{"platform", "Binance"}, {"type", "STOP"}, {"typeLabel", tr("limit_keyword")}})));
  }
  EXPECT_TRUE(FuturesOrderDisplaySupport::shouldDisableConditionalInlineTpSlEdit(row({{"platform", " htx"}})));
  EXPECT_FALSE(FuturesOrderDisplaySupport::shouldDisableConditionalInlineTpSlEdit(row({{"platform", "OKX"}})));
}

TEST(SpotOpenOrderDisplaySupportTest, StatusTextAndColour) {
  using Color = SpotOpenOrderStatusColor;
  for (const Locale& locale : {kLocaleEnUs, kLocaleZhCn}) {
    test::ScopedLocale scoped{locale};
    const QString waiting = tr("waiting_match_label");
    const struct {
      const char* name;
      Value row;
      QString text;
      Color color;
    } cases[] = {
        {"new", row({{"platform", "Binance"}, {"status", "NEW"}}), waiting, Color::waiting},
        {"OKX live", row({{"platform", "OKX"}, {"status", "live"}}), waiting, Color::waiting},
        {"a translated unfilled label", row({{"platform", "HTX"}, {"statusLabel", tr("unfilled_label")}}), waiting, Color::waiting},
        {"nothing at all", row({{"platform", "Binance"}}), "--", Color::other},
        {"Bybit untriggered", row({{"platform", "Bybit"}, {"status", "Untriggered"}}), waiting, Color::waiting},
        {"Bitget untriggered keeps its text", row({{"platform", "Bitget"}, {"status", "UNTRIGGERED"}}), "UNTRIGGERED", Color::filled},
        {"OKX canceled label", row({{"platform", "OKX"}, {"statusLabel", tr("canceled_label")}}), tr("revoked_label"), Color::failed},
        {"partly filled is still waiting, under its label", row({{"platform", "Binance"}, {"status", "PARTIALLY_FILLED"}}), tr("partially_filled_label"), Color::waiting},
        {"a translated partly filled label", row({{"platform", "HTX"}, {"statusLabel", tr("partially_filled_label")}}), tr("partially_filled_label"), Color::waiting},
        {"partly filled and canceled", row({{"platform", "HTX"}, {"statusLabel", tr("partially_filled_canceled_label")}}), tr("partially_filled_canceled_label"), Color::failed},
        {"Binance partly filled then canceled", row({{"platform", "Binance"}, {"status", "PARTIALLY_FILLED_CANCELED"}}), "PARTIALLY_FILLED_CANCELED", Color::failed},
        {"partial alone is waiting", row({{"platform", "Binance"}, {"status", "PARTIAL"}}), "PARTIAL", Color::waiting},
        {"expired, under its label", row({{"platform", "Binance"}, {"status", "EXPIRED"}}), tr("expired_label"), Color::failed},
        {"a filled code", row({{"platform", "Binance"}, {"status", "FILLED"}}), tr("fully_filled_label"), Color::filled},
        {"a row's own label wins", row({{"platform", "Binance"}, {"status", "CANCELED"}, {"statusLabel", "Gone"}}), "Gone", Color::failed},
        {"an unknown word", row({{"platform", "Binance"}, {"status", "HELD"}}), "HELD", Color::other},
        {"an error", row({{"platform", "Binance"}, {"status", "ERROR"}}), "ERROR", Color::failed},
    };
    for (const auto& c : cases) {
      EXPECT_EQ(SpotOpenOrderDisplaySupport::resolveStatusText(c.row), c.text) << c.name;
      EXPECT_EQ(SpotOpenOrderDisplaySupport::resolveStatusColor(c.row), c.color) << c.name;
    }
  }
}

TEST(SpotOpenOrderDisplaySupportTest, QuantityTriggerAndAsset) {
  const Value marketBuy = row({{"platform", "OKX"}, {"side", "buy"}, {"tradeQuoteCcy", "USDT"}, {"quoteAsset", "usdt "},
                               {"baseAsset", "BTC"}, {"qty", 100}, {"convertedBaseQty", "0.002"}});
  Value sell = marketBuy.shallowCopy();
  sell.insert("side", "SELL");
  Value priced = marketBuy.shallowCopy();
  priced.insert("price", "60000");
  Value noBase = marketBuy.shallowCopy();
  noBase.insert("baseAsset", " ");
  const struct {
    const char* name;
    Value row;
    bool quoteSized;
    double quantity;
    QString asset;
  } cases[] = {
      {"a market buy in quote", marketBuy, true, 0.002, "BTC"},
      {"the same as a sell", sell, false, 100, "BTC"},
      {"a priced buy", priced, false, 100, "BTC"},
      {"no base asset: the quote", noBase, true, 0.002, "usdt"},
      {"by unit, nothing converted", row({{"quantityUnit", " Quote"}, {"origQty", "25"}, {"tradeQuoteCcy", "USDT"}}), true, 25, "USDT"},
      {"OKX target currency", row({{"tgtCcy", "quote_ccy"}, {"qty", 5}, {"baseQty", 0}}), true, 5, ""},
      {"a present zero hides a later key", row({{"qty", 0}, {"origQty", 7}}), false, 0, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SpotOpenOrderDisplaySupport::isQuoteSizedOrder(c.row), c.quoteSized) << c.name;
    EXPECT_DOUBLE_EQ(SpotOpenOrderDisplaySupport::resolveDisplayOrderQuantity(c.row), c.quantity) << c.name;
    EXPECT_EQ(SpotOpenOrderDisplaySupport::resolveDisplayOrderQuantityAsset(c.row), c.asset) << c.name;
  }
  EXPECT_DOUBLE_EQ(SpotOpenOrderDisplaySupport::resolveExplicitTriggerPrice(row({{"triggerPrice", 0}, {"stopPrice", 9}})), 0);
  EXPECT_DOUBLE_EQ(SpotOpenOrderDisplaySupport::resolveExplicitTriggerPrice(row({{"stopPrice", "9.5"}, {"triggerPx", 3}})), 9.5);
}

TEST(SpotOpenOrderDisplaySupportTest, WhoCanModifyTpSlAndWhatTheOthersSay) {
  const struct {
    const char* name;
    Value row;
    bool can;
  } cases[] = {
      {"OKX with an order id", row({{"platform", "OKX"}, {"ordId", "1"}}), true},
      {"OKX with attached legs", row({{"platform", "OKX"}, {"attachAlgoOrds", list({row({})})}}), true},
      {"OKX with nothing", row({{"platform", "OKX"}, {"attachAlgoOrds", list({})}, {"orderId", " "}}), false},
      {"Bybit without a price", row({{"platform", "Bybit"}, {"orderId", "1"}}), false},
      {"Bybit with a price", row({{"platform", "Bybit"}, {"takeProfitPrice", 5}}), true},
      {"Bybit leg without its group", row({{"platform", "Bybit"}, {"takeProfitPrice", 5}, {"isTpSl", true}, {"orderLinkId", "x_TP"}}), false},
      {"Bybit leg with its group", row({{"platform", "Bybit"}, {"stopLossPrice", 5}, {"isTpSl", true}, {"parentOrderId", "7"},
                                        {"groupedOrders", list({row({})})}}), true},
      {"Binance list", row({{"platform", "Binance"}, {"stopLossPrice", "90"}, {"orderListId", 12}}), true},
      {"Binance price without a list", row({{"platform", "Binance"}, {"stopLossPrice", "90"}}), false},
      {"Binance list without a price", row({{"platform", "Binance"}, {"orderListId", 12}}), false},
      {"Bitget plain", row({{"platform", "Bitget"}}), true},
      {"Bitget trigger", row({{"platform", "Bitget"}, {"triggerPrice", "1.5"}}), false},
      {"Bitget plan", row({{"platform", "Bitget"}, {"isPlan", true}}), false},
      {"HTX never", row({{"platform", "HTX"}, {"takeProfitPrice", 5}, {"orderId", "1"}}), false},
      {"unknown exchange", row({{"platform", "Kraken"}, {"takeProfitPrice", 5}}), false},
  };
  for (const auto& c : cases) EXPECT_EQ(SpotOpenOrderDisplaySupport::canModifyTpSl(c.row), c.can) << c.name;

  test::ScopedLocale english{kLocaleEnUs};
  EXPECT_EQ(SpotOpenOrderDisplaySupport::resolveTpSlUnsupportedMessage(row({{"platform", "bitget"}})),
            "Bitget spot market/limit TP/SL orders do not support TP/SL modification yet");
  EXPECT_EQ(SpotOpenOrderDisplaySupport::resolveTpSlUnsupportedMessage(row({})),
            tr("current_platform_spot_open_order_tpsl_modify_unsupported"));
  test::ScopedLocale chinese{kLocaleZhCn};
  EXPECT_TRUE(SpotOpenOrderDisplaySupport::resolveTpSlUnsupportedMessage(row({{"platform", "HTX"}})).startsWith("HTX "));
}

}  // namespace
}  // namespace kw
