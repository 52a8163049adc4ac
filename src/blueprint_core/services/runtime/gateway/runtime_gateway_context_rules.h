#pragma once
// How a step's context, account snapshot and market snapshot are worked out
// from what the services know at the moment of a call. The trading gateway
// fills the view from the registry on every call; the backtest gateway,
// which runs where no service exists, leaves it empty.
#include "blueprint_core/services/runtime/gateway/blueprint_runtime_gateway_service.h"
#include "foundation/value.h"
#include "jov_view_chart/core/k_line_entity.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>
#include <optional>
#include <vector>

namespace kw::runtime {

struct GatewayServiceView {
  std::optional<QString> marketMode;       // the settings' market mode; none without settings
  std::optional<QString> defaultInterval;  // the settings' default candle interval
  ValueList accounts;                      // the application's account rows
  std::optional<ValueList> futuresPositions;  // the order service's rows; none without it
};

namespace gateway {

// The gateway's symbol form: the shared symbol pair, then a trailing "SWAP"
// cut, so "btc-usdt-swap", "BTC-USDT" and "BTCUSDTSWAP" all give "BTCUSDT".
QString normalizeSymbolPair(const Value& value);
// The value trimmed, else the settings' default interval, else "15m".
QString normalizeInterval(const GatewayServiceView& view, const Value& value);

double toDouble(const Value& value, double fallback = 0.0);
qint64 toInt(const Value& value);
double firstPositive(std::initializer_list<Value> values);
std::optional<double> positiveOrNull(const Value& value);
QString firstNonEmptyText(std::initializer_list<Value> values);

std::optional<Value> findAccountByKey(const ValueList& accounts, const QString& accountKey,
                                      const QString& platformHint = {});
// The enabled default account's key, else the first enabled, else the first.
QString resolveDefaultActiveAccountKey(const ValueList& accounts);
double resolveBalanceAmount(const Value& value, const QString& preferredAsset = {});
double extractAccountBalance(const std::optional<Value>& account);

// Whether a list row ("accountKey", "platform") is the account's.
bool rowBelongsToAccount(const Value& row, const QString& accountKey);
// "positionSide", else "side", upper-cased, "BUY" read as "LONG" and "SELL"
// as "SHORT".
QString normalizedPositionSide(const Value& row);
// "SELL" closes a "LONG", "BUY" a "SHORT"; "" otherwise.
QString expectedPositionSideForCloseSide(const QString& closeSide);
// The first open (non-zero) position of the account in the symbol set, or
// the first open one when the set is empty. Empty rows are passed over: in
// hedge mode an empty long row would hide the open short.
std::optional<Value> findAnyPosition(const ValueList& positions, const QString& accountKey,
                                     const QStringList& symbols);
// The account's open position of the symbol, the one on the side that
// `closeSide` closes when there is one.
std::optional<Value> findFuturesPosition(const ValueList& positions, const QString& accountKey,
                                         const QString& symbol, const QString& closeSide = {});

}  // namespace gateway

// Resolves the step's context and writes the "context.*" keys into the
// state. A live step never falls back to a default account: without a key
// it has no account and its orders are refused.
BlueprintRuntimeGatewayContext resolveGatewayContext(const GatewayServiceView& view, const Value& metadata,
                                                     const QString& runtimeMode, Value& state);

// {"balance": {"usdt": 0.0}, "position": {"size": 0.0, "side": "flat"}}.
Value defaultAccountSnapshot();
Value buildGatewayAccountSnapshot(const GatewayServiceView& view, const BlueprintRuntimeGatewayContext& context,
                                  const QStringList& symbols);

// Parallel candle lists, oldest first.
struct GatewayOhlcvPayload {
  std::vector<double> open, high, low, close, volume;
  std::vector<qint64> time;

  bool isEmpty() const { return close.empty(); }
  // The last `limit` bars (all for a limit below 1), one start for all lists.
  GatewayOhlcvPayload tail(qint64 limit) const;
  // {"open", "high", "low", "close", "volume", "time"} as lists.
  Value barsMap() const;
  Value closeList() const;
  // Candles with a close above 0, in the order received.
  static GatewayOhlcvPayload fromCandles(const std::vector<KLineEntity>& candles);
};

struct GatewayMarketSources {
  std::function<std::optional<double>(const QString& symbol)> cachedPrice;
  std::function<QCoro::Task<GatewayOhlcvPayload>(std::optional<QString> contractMode, QString interval, qint64 limit,
                                                 OrderMarketType marketType, QString symbol)>
      fetch;
};

// Prices and candle series of a paper or live step (the account is the
// caller's, read after the fetches). One fetch per symbol and interval serves
// every bar count of that interval; fetches run one after another.
QCoro::Task<BlueprintRuntimeMarketSnapshot> buildGatewayMarketData(GatewayServiceView view,
                                                                   BlueprintRuntimeGatewayContext context,
                                                                   OhlcvRequests requests, QStringList symbols,
                                                                   GatewayMarketSources sources);
QStringList normalizedGatewaySymbols(const QStringList& symbols);

}  // namespace kw::runtime
