// Futures order rows of three accounts ("id:1" to "id:3") over the five
// exchanges, as the order service holds them, for the positions panel's
// benchmarks. The same count always gives the same rows.
#pragma once

#include "foundation/value.h"

#include <QStringList>

#include <random>

namespace kw::bench {

// Open orders: limit orders, with Binance "jv_otsl_" groups (some legs
// take-profit triggers), OKX conditional orders with both legs and HTX
// legs attached to their order.
inline ValueList openOrders(int count) {
  std::mt19937_64 random(count);
  std::uniform_real_distribution<double> price(10, 70000);
  const QStringList accounts = {"id:1", "id:2", "id:3"};
  const QStringList platforms = {"BINANCE", "OKX", "HTX", "BYBIT", "BITGET"};
  const QStringList symbols = {"BTCUSDT", "ETHUSDT", "SOLUSDT", "DOGEUSDT", "XRPUSDT"};
  ValueList rows;
  for (int i = 0; i < count; ++i) {
    const QString platform = platforms[i % platforms.size()];
    Value row = Value::object({{"platform", platform},
                               {"accountKey", accounts[(i / 5) % accounts.size()]},
                               {"symbol", symbols[(i / 15) % symbols.size()]},
                               {"side", i % 2 ? "BUY" : "SELL"},
                               {"type", "LIMIT"},
                               {"orderId", QString::number(100000 + i)},
                               {"price", price(random)},
                               {"qty", "0.5"},
                               {"time", qint64(1'700'000'000'000) + i * 997 % 50'000}});
    if (platform == QLatin1String("BINANCE") && i % 3 == 0) {
      row.insert(QStringLiteral("clientOrderId"), QStringLiteral("jv_otsl_%1_%2").arg(i / 30).arg(i % 30));
      if (i % 2) {
        row.insert(QStringLiteral("type"), QStringLiteral("TAKE_PROFIT_MARKET"));
        row.insert(QStringLiteral("stopPrice"), price(random));
        row.insert(QStringLiteral("reduceOnly"), true);
      }
    } else if (platform == QLatin1String("OKX") && i % 2) {
      row.insert(QStringLiteral("algoId"), QStringLiteral("a%1").arg(i));
      row.insert(QStringLiteral("ordType"), QStringLiteral("conditional"));
      row.insert(QStringLiteral("tpTriggerPx"), QString::number(price(random)));
      row.insert(QStringLiteral("slTriggerPx"), QString::number(price(random)));
    } else if (platform == QLatin1String("HTX") && i % 2) {
      row.insert(QStringLiteral("isAlgo"), true);
      row.insert(QStringLiteral("tpTriggerPx"), price(random));
      row.insert(QStringLiteral("relation_order_id"), QString::number(100000 + i - 5));
    }
    rows.push_back(row);
  }
  return rows;
}

// Order-history rows: filled, cancelled and expired limit, market and
// trigger orders, with the exchanges' own time and size forms.
inline ValueList historyOrders(int count) {
  std::mt19937_64 random(count + 1);
  std::uniform_real_distribution<double> price(10, 70000);
  const QStringList accounts = {"id:1", "id:2", "id:3"};
  const QStringList platforms = {"BINANCE", "OKX", "HTX", "BYBIT", "BITGET"};
  const QStringList symbols = {"BTCUSDT", "ETHUSDT", "SOLUSDT", "BTCUSD_PERP", "XRPUSDT"};
  const QStringList types = {"LIMIT", "MARKET", "STOP_MARKET", "TAKE_PROFIT_MARKET"};
  const QStringList statuses = {"FILLED", "CANCELED", "EXPIRED", "PARTIALLY_FILLED"};
  ValueList rows;
  rows.reserve(size_t(count));
  for (int i = 0; i < count; ++i) {
    const double p = price(random);
    Value row = Value::object({{"platform", platforms[i % platforms.size()]},
                               {"accountKey", accounts[(i / 5) % accounts.size()]},
                               {"account", QStringLiteral("Account %1").arg((i / 5) % accounts.size() + 1)},
                               {"symbol", symbols[(i / 7) % symbols.size()]},
                               {"side", i % 2 ? "BUY" : "SELL"},
                               {"type", types[(i / 3) % types.size()]},
                               {"typeLabel", types[(i / 3) % types.size()]},
                               {"orderId", QString::number(500000 + i)},
                               {"price", i % 4 == 1 ? 0.0 : p},
                               {"avgPrice", i % 9 == 0 ? Value("--") : Value(QString::number(p, 'f', 2))},
                               {"qty", "0.25"},
                               {"executedQty", i % 4 == 1 ? "0.25" : "0"},
                               {"status", statuses[i % statuses.size()]},
                               {"statusLabel", statuses[i % statuses.size()]},
                               {"time", i % 2 ? Value(qint64(1'700'000'000) + i) : Value(qint64(1'700'000'000'000) + i)}});
    if ((i / 3) % types.size() >= 2) {
      row.insert(QStringLiteral("stopPrice"), p * 0.98);
      if (i % 2) row.insert(QStringLiteral("reduceOnly"), true);
    }
    rows.push_back(row);
  }
  return rows;
}

// Position-history rows: closed longs and shorts with profits and losses.
inline ValueList historyPositions(int count) {
  std::mt19937_64 random(count + 2);
  std::uniform_real_distribution<double> price(10, 70000);
  std::uniform_real_distribution<double> pnl(-500, 500);
  const QStringList accounts = {"id:1", "id:2", "id:3"};
  const QStringList platforms = {"BINANCE", "OKX", "HTX", "BYBIT", "BITGET"};
  const QStringList symbols = {"BTCUSDT", "ETH-USDT-SWAP", "SOLUSDT", "BTCUSD_PERP", "XRPUSDT"};
  ValueList rows;
  rows.reserve(size_t(count));
  for (int i = 0; i < count; ++i) {
    const double open = price(random);
    rows.push_back(Value::object({{"platform", platforms[i % platforms.size()]},
                                  {"accountKey", accounts[(i / 5) % accounts.size()]},
                                  {"account", QStringLiteral("Account %1").arg((i / 5) % accounts.size() + 1)},
                                  {"symbol", symbols[(i / 7) % symbols.size()]},
                                  {"side", i % 2 ? "BUY" : "SELL"},
                                  {"positionSide", i % 2 ? "LONG" : "SHORT"},
                                  {"qty", "0.5"},
                                  {"openAvgPrice", open},
                                  {"closePrice", open * 1.01},
                                  {"unrealizedPnl", pnl(random)},
                                  {"margin", open / 20},
                                  {"marginCoin", "USDT"},
                                  {"pnlRatio", i % 3 ? Value(pnl(random) / 10) : Value()},
                                  {"statusLabel", i % 5 ? "Fully closed" : "Open"},
                                  {"openTime", qint64(1'700'000'000'000) + i},
                                  {"closeTime", qint64(1'700'000'100'000) + i}}));
  }
  return rows;
}

}  // namespace kw::bench
