/*
 * Checks what is derived from a single futures open-order row: the quote amount, the take-profit,
 * stop-loss and trigger prices, and the names of a conditional order's type and status. Each test
 * builds rows by hand, hands them to static functions and compares the result, so no page takes
 * part. The label tests set the English locale first, because they compare literal English text.
 */
#include "pages/main/home/data_list/controller/futures_open_order_labels.h"

#include "futures_open_order_test_rows.h"
#include "support/scoped_locale.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

using L = FuturesOpenOrderLabels;
using test::orderRow;
using test::rowList;

TEST(FuturesOpenOrderLabelsTest, QuoteQuantityNeedsADirectValueOrAPrice) {
  struct Case {
    const char* name;
    Value row;
    bool executed;
    QString text;
  };
  // A direct quoteQty wins over any price: 250 stays 250 although the price is 1. Otherwise the
  // amount is multiplied by a price; a baseQty of 0 is passed over for qty, so 0.5 at 60000 gives
  // 30,000.0000.
  const std::vector<Case> cases = {
      {"direct quote quantity", orderRow({{"symbol", "BTCUSDT"}, {"quoteQty", 250}, {"price", 1}}), false, "250.0000 USDT"},
      {"quantity times price", orderRow({{"symbol", "BTCUSDT"}, {"baseQty", 0}, {"qty", "0.5"}, {"price", "60000"}}),
       false, "30,000.0000 USDT"},
      {"trigger price when no price", orderRow({{"symbol", "ETHUSDC"}, {"qty", 2}, {"stopPrice", "1500"}}), false,
       "3,000.0000 USDC"},
      // Without any price the base amount must not pass for a quote amount.
      {"no price at all", orderRow({{"symbol", "BTCUSDT"}, {"qty", "0.5"}}), false, "--"},
      {"executed at the average price",
       orderRow({{"symbol", "BTCUSD_PERP"}, {"executedQty", "0.5"}, {"price", 0}, {"avgPrice", "61000"}}), true,
       "30,500.0000 USD"},
      {"executed without a price", orderRow({{"symbol", "BTCUSDT"}, {"executedQty", "0.5"}}), true, "--"},
      {"margin coin names the asset", orderRow({{"symbol", "BTCUSDT"}, {"marginCoin", " btc "}, {"quoteQty", 1}}), false,
       "1.0000 BTC"},
      {"quote from the symbol's ending", orderRow({{"symbol", "ethbtc"}, {"quoteQty", 1}}), false, "1.0000 BTC"},
      {"no symbol, no asset", orderRow({{"quoteQty", "2"}}), false, "2.0000"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(L::buildOpenOrderQuoteQtyText(c.row, c.executed), c.text) << c.name;
  }
}

TEST(FuturesOpenOrderLabelsTest, PricesTakeTheFirstPresentKeyOnly) {
  // Within one row the first key present decides, even with an unusable value: takeProfitPrice 0
  // shuts out the row's own tpOrdPx, and tpOrdPx -1 shuts out tpTriggerPx 65000 in the first
  // attached order. The second attached order then supplies 66000.
  const Value attached = rowList({orderRow({{"tpOrdPx", -1}, {"tpTriggerPx", "65000"}, {"slTriggerPx", "60000"}}),
                                  orderRow({{"tpPx", "66000"}})});
  const Value row = orderRow({{"takeProfitPrice", 0}, {"tpOrdPx", "65000"}, {"attachAlgoOrds", attached}});
  EXPECT_EQ(L::resolveOpenOrderTakeProfitPrice(row), 66000);
  EXPECT_EQ(L::resolveOpenOrderStopLossPrice(row), 60000);
  // The trigger price does move on to a later key when stopPrice is not a number, and ends at 0
  // when no key is left.
  EXPECT_EQ(L::resolveOpenOrderTriggerPrice(orderRow({{"stopPrice", "abc"}, {"stopLossPrice", 7}})), 7);
  EXPECT_EQ(L::resolveOpenOrderTriggerPrice(orderRow({})), 0);
}

TEST(FuturesOpenOrderLabelsTest, ConditionalOrdersOfEveryExchangeGetOneLabel) {
  test::ScopedLocale locale{kLocaleEnUs};
  // On Bitget rows the type separates stop loss from take profit and the price separates market
  // from limit, while both Binance rows share one label, with or without a price. On OKX rows a
  // price or a typeLabel of Limit makes the order a limit one.
  const std::vector<std::pair<Value, QString>> cases = {
      {orderRow({{"platform", "BITGET"}, {"type", "STOP_MARKET"}}), "Market Stop Loss"},
      {orderRow({{"platform", "BITGET"}, {"type", "TAKE_PROFIT"}, {"price", 3000}}), "Limit Take Profit"},
      {orderRow({{"platform", "BINANCE"}, {"type", "STOP_MARKET"}}), "Market TP/SL"},
      {orderRow({{"platform", "BINANCE"}, {"type", "TAKE_PROFIT"}, {"price", 3000}}), "Market TP/SL"},
      {orderRow({{"platform", "OKX"}, {"type", "TRIGGER_MARKET_LIMIT"}}), "Conditional market order"},
      {orderRow({{"platform", "OKX"}, {"type", "TRIGGER_MARKET_LIMIT"}, {"price", "5"}}), "Conditional limit order"},
      {orderRow({{"platform", "OKX"}, {"type", "trigger"}, {"typeLabel", "Limit"}}), "Conditional limit order"},
  };
  for (const auto& [row, label] : cases) EXPECT_EQ(L::resolveUnifiedConditionalOrderTypeLabel(row), label) << label.toStdString();
}

TEST(FuturesOpenOrderLabelsTest, TpSlStatusIsWaitingUntilTheExchangeSaysOtherwise) {
  test::ScopedLocale locale{kLocaleEnUs};
  // A statusLabel outweighs the status: FILLED with the label untriggered is still waiting.
  const std::vector<std::pair<Value, QString>> cases = {
      {orderRow({{"status", "live"}}), "Waiting to execute"},
      {orderRow({}), "Waiting to execute"},
      {orderRow({{"status", "FILLED"}}), "Triggered"},
      {orderRow({{"status", "FILLED"}, {"statusLabel", "untriggered"}}), "Waiting to execute"},
      {orderRow({{"status", "X"}, {"statusLabel", "Pending fill"}}), "Waiting to execute"},
  };
  for (const auto& [row, label] : cases) EXPECT_EQ(L::resolveUnifiedTpSlStatusLabel(row), label) << row.debugString().toStdString();
}

}  // namespace
}  // namespace kw
