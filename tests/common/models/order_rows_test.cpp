#include "common/models/order_rows.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <cmath>

namespace kw {
namespace {

Value row(std::initializer_list<std::pair<QString, Value>> entries) { return Value::object(entries); }

TEST(OrderRowsTest, TimesReadFromTheFirstPresentKeyInEveryForm) {
  const qint64 iso = QDateTime::fromString(QStringLiteral("2024-03-01T10:00:00Z"), Qt::ISODate).toMSecsSinceEpoch();
  const struct {
    Value row;
    qint64 ms;
  } cases[] = {
      {row({{"time", 300}}), 300},
      {row({{"updateTime", 5}, {"openTime", 9}}), 9},
      {row({{"openTime", Value()}, {"time", 7}}), 7},
      {row({{"time", 12.9}}), 12},
      {row({{"time", QStringLiteral("  1700000000000 ")}}), 1700000000000},
      {row({{"timestamp", QStringLiteral("2024-03-01T10:00:00Z")}}), iso},
      {row({{"time", QStringLiteral("soon")}}), 0},
      {row({{"symbol", QStringLiteral("BTCUSDT")}}), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(OrderRows::resolveTimeValue(c.row), c.ms) << c.row.debugString().toStdString();
}

TEST(OrderRowsTest, NewestFirstIsStableAndRowsWithoutTimeGoLast) {
  const ValueList rows{row({{"time", 300}, {"n", 1}}), row({{"n", 2}}), row({{"time", 100}, {"n", 3}}),
                       row({{"time", 300}, {"n", 4}})};
  std::vector<qint64> order;
  for (const Value& r : OrderRows::sortByTimeDesc(rows)) order.push_back(r.value(QStringLiteral("n")).toInt());
  EXPECT_EQ(order, (std::vector<qint64>{1, 4, 3, 2}));
}

TEST(OrderRowsTest, OrderKeysCompareTrimmedIdsAsTextAndOkxFallsBackToItsGroup) {
  const struct {
    Value row;
    const char* key;
  } cases[] = {
      {row({{"symbol", QStringLiteral("btcusdt")}, {"orderId", QStringLiteral("")}, {"clientOrderId", QStringLiteral("abc")}}),
       "BTCUSDT|abc"},
      {row({{"symbol", QStringLiteral("BTCUSDT")}, {"orderId", 123}}), "BTCUSDT|123"},
      {row({{"symbol", QStringLiteral("BTCUSDT")}, {"orderId", QStringLiteral("123")}}), "BTCUSDT|123"},
      {row({{"symbol", QStringLiteral(" BTCUSDT ")}, {"orderId", QStringLiteral(" 123 ")}}), "BTCUSDT|123"},
      {row({{"symbol", QStringLiteral("BTCUSDT")}, {"orderId", QStringLiteral("  ")}, {"algoId", 9}}), "BTCUSDT|9"},
      {row({{"symbol", QStringLiteral("ETHUSDT")}, {"algoId", 9}, {"clientAlgoId", QStringLiteral("c")}}), "ETHUSDT|9"},
      {row({{"symbol", QStringLiteral("BTC-USDT")}, {"platform", QStringLiteral(" okx ")}, {"groupKey", QStringLiteral("g1")}}),
       "BTC-USDT|group:g1"},
      {row({{"symbol", QStringLiteral("BTCUSDT")}, {"platform", QStringLiteral("Binance")}, {"groupKey", QStringLiteral("g1")}}),
       "BTCUSDT"},
  };
  for (const auto& c : cases) EXPECT_EQ(OrderRows::resolveOrderKey(c.row), QString::fromLatin1(c.key)) << c.key;
}

// The lists match order keys without joining them: every row against every
// key gives what comparing the joined text gives.
TEST(OrderRowsTest, AnOrderKeyMatchesExactlyWhereItsJoinedTextEquals) {
  const ValueList rows{
      row({{"symbol", QStringLiteral(" btcusdt")}, {"orderId", QStringLiteral(" 1 ")}}),
      row({{"symbol", QStringLiteral("BTCUSDT")}, {"orderId", 1}}),
      row({{"symbol", QStringLiteral("BTCUSDT")}, {"clientOrderId", QStringLiteral("12")}}),
      // A symbol holding the separator joins to another row's key.
      row({{"symbol", QStringLiteral("BTC|1")}}),
      row({{"symbol", QStringLiteral("BTC")}, {"algoId", QStringLiteral("1")}}),
      row({{"symbol", QStringLiteral("X")}, {"platform", QStringLiteral("OKX")}, {"groupKey", QStringLiteral("g")}}),
      row({{"symbol", QStringLiteral("X|group:g")}}),
      // Key fields missing, null or of another kind.
      row({}),
      row({{"symbol", Value()}, {"orderId", Value()}}),
      row({{"symbol", 5}, {"orderId", true}}),
      row({{"symbol", QStringLiteral("straße")}, {"orderId", QStringLiteral("1")}}),
  };
  QStringList keys{QString(), QStringLiteral("BTCUSDT|"), QStringLiteral("BTCUSDT|12"), QStringLiteral("BTCUSDT|1 "),
                   QStringLiteral("BTC"), QStringLiteral("X|group:"), QStringLiteral("STRASSE|1")};
  for (const Value& r : rows) keys.push_back(OrderRows::resolveOrderKey(r));
  for (const Value& r : rows) {
    for (const QString& key : keys) {
      EXPECT_EQ(OrderRows::hasOrderKey(r, key), OrderRows::resolveOrderKey(r) == key)
          << r.debugString().toStdString() << " against " << key.toStdString();
    }
  }
}

TEST(OrderRowsTest, AnUpperTextTestAgreesWithTheUpperCasedText) {
  const Value values[] = {Value("Binance"), Value(" binance\t"), Value("BINANCEX"), Value("bınance"), Value("Bİnance"),
                          Value("ﬀ"), Value("FF"), Value(""), Value(), Value(3), Value(true), Value("okx"),
                          Value("OKX "), Value("o k x")};
  for (const Value& v : values) {
    for (const char* upper : {"BINANCE", "OKX", "FF", "3", "TRUE", ""}) {
      EXPECT_EQ(OrderRows::upperTextIs(v, QLatin1String(upper)), OrderRows::upperText(v) == QLatin1String(upper))
          << v.debugString().toStdString() << " against " << upper;
    }
  }
}

TEST(OrderRowsTest, GroupKeysOfTheSystemsLegsAndOfOrderLists) {
  const struct {
    Value row;
    const char* key;
  } cases[] = {
      {row({{"clientOrderId", QStringLiteral("jv_otsl_ab12_3")}}), "jv_otsl_ab12"},
      {row({{"clientOrderId", QStringLiteral("x_OCO_17")}}), "x_OCO"},
      {row({{"clientAlgoId", QStringLiteral("otoco_5")}, {"clientOrderId", QStringLiteral("jv_otsl_a_1")}}), "otoco"},
      {row({{"clientOrderId", QStringLiteral("abc")}}), ""},
      {row({{"groupKey", QStringLiteral("  binance:spot:list:7 ")}, {"clientOrderId", QStringLiteral("x_OCO_1")}}),
       "binance:spot:list:7"},
      {row({{"clientOrderId", QStringLiteral("OCO_leg")}}), "OCO_leg"},
      {row({}), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(OrderRows::resolveOrderGroupKey(c.row), QString::fromLatin1(c.key)) << c.key;
}

TEST(OrderRowsTest, DecorationOverwritesTheAccountAndHistoryDropsWaitingOrders) {
  const Value fetched = row({{"symbol", QStringLiteral("BTCUSDT")}, {"accountKey", QStringLiteral("id:9")},
                             {"status", QStringLiteral("new")}});
  const ValueList decorated =
      OrderRows::decorateOrders({fetched}, QStringLiteral("id:1"), QStringLiteral("main"), QStringLiteral("Binance"));
  ASSERT_EQ(decorated.size(), 1u);
  EXPECT_EQ(decorated[0], row({{"symbol", QStringLiteral("BTCUSDT")}, {"accountKey", QStringLiteral("id:1")},
                               {"status", QStringLiteral("new")}, {"platform", QStringLiteral("Binance")},
                               {"account", QStringLiteral("main")}, {"accountName", QStringLiteral("main")}}));
  EXPECT_EQ(fetched.value(QStringLiteral("accountKey")), Value(QStringLiteral("id:9")));

  const ValueList history{fetched, row({{"status", QStringLiteral("FILLED")}}), row({{"status", QStringLiteral("NEW")}})};
  EXPECT_EQ(OrderRows::filterHistoryOrders(history), (ValueList{row({{"status", QStringLiteral("FILLED")}})}));
}

TEST(OrderRowsTest, NumericRunsReadFullDecimalsWithExponents) {
  const struct {
    Value value;
    std::optional<double> number;
  } cases[] = {
      {Value(QStringLiteral("1234.5 USDT")), 1234.5},
      {Value(QStringLiteral("1e-5")), 0.00001},
      {Value(QStringLiteral("2.5E+3 BTC")), 2500},
      {Value(QStringLiteral("  -0.75")), -0.75},
      {Value(QStringLiteral("+.5")), 0.5},
      {Value(QStringLiteral("about 12 coins")), 12},
      {Value(QStringLiteral("USDT")), std::nullopt},
      {Value(QStringLiteral("  ")), std::nullopt},
      {Value(7), 7},
      {Value(), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(OrderRows::parseNumeric(c.value), c.number) << c.value.debugString().toStdString();
  EXPECT_EQ(OrderRows::toDouble(Value(QStringLiteral("12 USDT"))), 0.0);
  EXPECT_EQ(OrderRows::toDouble(Value(QStringLiteral(" 12.5 "))), 12.5);
}

TEST(OrderRowsTest, BalancesPreferTheAskedAssetThenTheFirstPositiveAmount) {
  const Value btcThenUsdt = Value(ValueList{row({{"asset", QStringLiteral("BTC")}, {"amount", 0.5}}),
                                            row({{"currency", QStringLiteral("usdt")}, {"total", QStringLiteral("1000")}})});
  const struct {
    Value value;
    const char* preferred;
    std::optional<double> amount;
  } cases[] = {
      {btcThenUsdt, "USDT", 1000},
      {btcThenUsdt, "", 0.5},
      {Value(ValueList{row({{"asset", QStringLiteral("BTC")}, {"balance", 2}})}), "USDT", 2},
      {Value(ValueList{row({{"asset", QStringLiteral("USDT")}, {"amount", 0}})}), "USDT", std::nullopt},
      {row({{"asset", QStringLiteral("BTC")}, {"amount", QStringLiteral("3 BTC")}}), "USDT", 3},
      {row({{"amount", -1}}), "", std::nullopt},
      {Value(QStringLiteral("1234.5 USDT")), "", 1234.5},
      {Value(true), "", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(OrderRows::resolveBalanceAmount(c.value, QString::fromLatin1(c.preferred)), c.amount)
        << c.value.debugString().toStdString();
  }
}

TEST(OrderRowsTest, APriceSetsProfitNotionalAndRatio) {
  const struct {
    const char* name;
    Value row;
    double pnl, notional, ratio;
  } cases[] = {
      {"long", row({{"side", QStringLiteral("BUY")}, {"qty", 2}, {"openAvgPrice", 100}}), 20, 220, 10},
      {"short", row({{"side", QStringLiteral("SELL")}, {"qty", QStringLiteral("2")}, {"openAvgPrice", 100}}), -20, 220, -10},
      {"long on margin", row({{"side", QStringLiteral("BUY")}, {"qty", 2}, {"openAvgPrice", 100}, {"margin", 50}}), 20, 220, 40},
      // 20 contracts of 0.1 base units: 2 units, as the long above.
      {"contracts", row({{"side", QStringLiteral("BUY")}, {"qty", 20}, {"openAvgPrice", 100}, {"contractValue", 0.1}}), 20,
       220, 10},
      {"short contracts on margin",
       row({{"side", QStringLiteral("SELL")}, {"qty", 20}, {"openAvgPrice", 100}, {"margin", 50}, {"contractValue", 0.1}}),
       -20, 220, -40},
  };
  for (const auto& c : cases) {
    Value r = c.row.shallowCopy();
    OrderRows::applyPriceToPosition(r, 110);
    EXPECT_EQ(r.value(QStringLiteral("currentPrice")), Value(110.0)) << c.name;
    EXPECT_DOUBLE_EQ(r.value(QStringLiteral("unrealizedPnl")).toDouble(), c.pnl) << c.name;
    EXPECT_DOUBLE_EQ(r.value(QStringLiteral("notional")).toDouble(), c.notional) << c.name;
    EXPECT_DOUBLE_EQ(r.value(QStringLiteral("pnlRatio")).toDouble(), c.ratio) << c.name;
  }
  Value empty = row({{"qty", 0}, {"unrealizedPnl", 5}});
  OrderRows::applyPriceToPosition(empty, 110);
  EXPECT_EQ(empty, row({{"qty", 0}, {"unrealizedPnl", 5}, {"currentPrice", 110.0}, {"notional", 0.0}}));
}

// Contracts of an unknown size, or of a coin-margined swap (contract
// value 0), are no base amount: the exchange's own figures stand.
TEST(OrderRowsTest, APriceLeavesContractsOfUnknownSizeAlone) {
  const Value held = row({{"side", QStringLiteral("BUY")},
                          {"qty", 20},
                          {"openAvgPrice", 100},
                          {"currentPrice", 101},
                          {"unrealizedPnl", 3},
                          {"notional", 202},
                          {"pnlRatio", 1.5},
                          {"contractValue", 0}});
  Value r = held.shallowCopy();
  OrderRows::applyPriceToPosition(r, 110);
  EXPECT_EQ(r, held);
}

TEST(OrderRowsTest, MatchKeysOfPositionsAndOpenOrders) {
  const Value swap = row({{"symbol", QStringLiteral("btc-usdt-swap")}, {"positionSide", QStringLiteral("NET")},
                          {"side", QStringLiteral("sell")}, {"productType", QStringLiteral("swap")}});
  EXPECT_EQ(OrderRows::positionKey(swap), QStringLiteral("BTCUSDT|SELL|SWAP|"));
  EXPECT_EQ(OrderRows::positionKey(row({{"symbol", QStringLiteral("BTCUSDT")}})), QStringLiteral("BTCUSDT|||"));
  EXPECT_EQ(OrderRows::positionKey(row({{"positionSide", QStringLiteral("LONG")}})), QString());
  EXPECT_EQ(OrderRows::pendingPositionCueKey(QStringLiteral("id:1"), true, swap), QStringLiteral("id:1::BTCUSDT|SELL|SWAP|::TP"));
  // The exchange is part of the position: one account key may hold the same
  // symbol on two of them.
  Value onOkx = swap.shallowCopy();
  onOkx.insert(QStringLiteral("platform"), QStringLiteral("okx"));
  EXPECT_EQ(OrderRows::positionKey(onOkx), QStringLiteral("BTCUSDT|SELL|SWAP|OKX"));
  Value onBybit = swap.shallowCopy();
  onBybit.insert(QStringLiteral("platform"), QStringLiteral("ByBit"));
  EXPECT_NE(OrderRows::pendingPositionCueKey(QStringLiteral("id:1"), true, onOkx),
            OrderRows::pendingPositionCueKey(QStringLiteral("id:1"), true, onBybit));
  EXPECT_EQ(OrderRows::pendingPositionCueKey(QString(), true, swap), QString());

  const Value first = row({{"platform", QStringLiteral("Binance")}, {"symbol", QStringLiteral("BTCUSDT")},
                           {"clientOrderId", QStringLiteral("c1")}, {"side", QStringLiteral("buy")},
                           {"type", QStringLiteral("limit")}});
  Value second = first.shallowCopy();
  second.insert(QStringLiteral("orderId"), 77);
  EXPECT_EQ(OrderRows::openOrderKey(QStringLiteral("id:1"), first), QStringLiteral("id:1::BINANCE::BTCUSDT::c1::BUY::LIMIT"));
  EXPECT_EQ(OrderRows::openOrderKey(QStringLiteral("id:1"), second), QStringLiteral("id:1::BINANCE::BTCUSDT::77|c1::BUY::LIMIT"));
  EXPECT_EQ(OrderRows::pendingOrderCueKey(QStringLiteral("id:1"), false, first),
            QStringLiteral("id:1::BINANCE::BTCUSDT::c1::BUY::LIMIT::SL"));
  EXPECT_EQ(OrderRows::lifecycleKeys(QStringLiteral("id:1"), first),
            QStringList{QStringLiteral("id:1::BINANCE::BTCUSDT::cid::c1")});
  EXPECT_EQ(OrderRows::lifecycleKeys(QStringLiteral("id:1"), second),
            (QStringList{QStringLiteral("id:1::BINANCE::BTCUSDT::oid::77"),
                         QStringLiteral("id:1::BINANCE::BTCUSDT::cid::c1")}));
  EXPECT_EQ(OrderRows::openOrderKey(QString(), row({{"symbol", QStringLiteral("BTCUSDT")}})), QStringLiteral("::::BTCUSDT::::::"));
  EXPECT_TRUE(OrderRows::lifecycleKeys(QString(), first).isEmpty());

  const Value okx = row({{"platform", QStringLiteral("OKX")}, {"instId", QStringLiteral("BTC-USDT-SWAP")},
                         {"ordId", QStringLiteral("9")}, {"groupKey", QStringLiteral("g")}, {"side", QStringLiteral("buy")},
                         {"type", QStringLiteral("limit")}});
  EXPECT_EQ(OrderRows::openOrderKey(QStringLiteral("a"), okx), QStringLiteral("a::OKX::BTCUSDT::gk::g::BUY::LIMIT"));
  EXPECT_EQ(OrderRows::lifecycleKeys(QStringLiteral("a"), okx),
            (QStringList{QStringLiteral("a::OKX::BTCUSDT::oid::9"), QStringLiteral("a::OKX::BTCUSDT::gk::g")}));
}

TEST(OrderRowsTest, PricesWithinAMillionthAreNear) {
  const struct {
    double a, b;
    bool near;
  } cases[] = {{100, 100.00009, true}, {100, 100.0002, false}, {0, 0.000000005, true}, {0, 0.00000002, false},
               {std::nan(""), 1, false}};
  for (const auto& c : cases) EXPECT_EQ(OrderRows::isNearDouble(c.a, c.b), c.near) << c.a << " " << c.b;
}

}  // namespace
}  // namespace kw
