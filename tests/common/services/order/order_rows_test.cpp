#include "common/services/order/order_rows.h"

#include <gtest/gtest.h>

#include <QDateTime>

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

TEST(OrderRowsTest, OrderKeysCompareIdsAsTextAndOkxFallsBackToItsGroup) {
  const struct {
    Value row;
    const char* key;
  } cases[] = {
      {row({{"symbol", QStringLiteral("btcusdt")}, {"orderId", QStringLiteral("")}, {"clientOrderId", QStringLiteral("abc")}}),
       "BTCUSDT|abc"},
      {row({{"symbol", QStringLiteral("BTCUSDT")}, {"orderId", 123}}), "BTCUSDT|123"},
      {row({{"symbol", QStringLiteral("BTCUSDT")}, {"orderId", QStringLiteral("123")}}), "BTCUSDT|123"},
      {row({{"symbol", QStringLiteral("ETHUSDT")}, {"algoId", 9}, {"clientAlgoId", QStringLiteral("c")}}), "ETHUSDT|9"},
      {row({{"symbol", QStringLiteral("BTC-USDT")}, {"platform", QStringLiteral(" okx ")}, {"groupKey", QStringLiteral("g1")}}),
       "BTC-USDT|group:g1"},
      {row({{"symbol", QStringLiteral("BTCUSDT")}, {"platform", QStringLiteral("Binance")}, {"groupKey", QStringLiteral("g1")}}),
       "BTCUSDT"},
  };
  for (const auto& c : cases) EXPECT_EQ(OrderRows::resolveOrderKey(c.row), QString::fromLatin1(c.key)) << c.key;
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

}  // namespace
}  // namespace kw
