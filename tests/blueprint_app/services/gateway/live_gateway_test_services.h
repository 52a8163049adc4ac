/*
 * Answers the gateway's service calls from public fields that a test fills in, and notes what it
 * was asked in public vectors. The order calls append a RecordedOrderCall first and then take
 * their answer from `script`, so a test queues answers in the order in which the calls will
 * finish. Submits and futures cancels also pass the gate between those two steps, which lets a
 * test act while a call is in flight. The overrides are const, so whatever they change has to be
 * mutable. Live order rows are noted and then still handed to the base class.
 */
#pragma once
// The trading gateway's service view for tests: recording fakes of the
// settings, accounts, market rows, candles and the order service; the
// database and the HTTP client stay the registered real ones.
#include "blueprint_app/services/gateway/blueprint_live_runtime_gateway_services.h"
#include "foundation/json_reader.h"
#include "support/held_answers.h"

#include <deque>
#include <functional>
#include <map>
#include <stdexcept>
#include <vector>

namespace kw::test {

// One shape serves all five operations, and each call fills only the fields it has: a "close"
// leaves `request` and `row` at their defaults. The designated initialisers below must follow the
// declaration order, so moving a field here means moving it there too.
struct RecordedOrderCall {
  QString operation{};  // "submit", "cancelSpot", "cancelFutures", "close", "tpsl"
  QString accountKey{};
  OrderRequest request{};
  Value row{};  // cancel rows, the TP/SL position
  OrderService::FuturesPositionClose close{};
  QString positionSide{};
  std::optional<double> stopLoss{};
  std::optional<double> takeProfit{};
};

class RecordingGatewayServices : public BlueprintLiveRuntimeGatewayServices, public HeldAnswers {
 public:
  // Settings
  bool settings = true;
  // This and the three texts below are answered only while `settings` is true; otherwise each
  // getter gives nullopt, whatever the field holds.
  bool autoTrading = true;
  QString marketModeText = QStringLiteral("Futures");
  QString interval = QStringLiteral("15m");
  QString dataSource = QStringLiteral("Binance");
  ValueList catalog;  // futures rows: "platform", "symbol", "mode"
  // Noted before the search starts, so look-ups that find nothing are listed as well.
  mutable std::vector<QString> catalogModesAsked;
  // Accounts and market data
  ValueList accountRows;
  // Unset means no market rows are available at all, which callers can tell apart from a set but
  // empty list.
  std::optional<std::vector<SymbolModel>> rows;
  // Keyed by the exact symbol. A symbol that is not listed has no last close, rather than a close
  // of zero.
  std::map<QString, double> lastCloses;
  // Symbol and limit of each candle request; its other arguments are not kept.
  mutable std::vector<std::pair<QString, int>> klineCalls;
  // Order service
  bool orderService = true;
  // Mutable because removeFuturesPositions, a const override, replaces the list.
  mutable ValueList positions;
  ValueList spotOrders;
  ValueList futuresOrders;
  // Holds functions rather than results, so an entry can also throw at the moment the call would
  // answer.
  mutable std::deque<std::function<OrderResult()>> script;  // empty: an accepted answer
  mutable std::vector<RecordedOrderCall> calls;
  // Each entry is account key, position side, side, symbol, in that order.
  mutable std::vector<QStringList> closeMarks;
  // Goes up only when a removal really dropped a row, so a test can tell a needless write from a
  // real one.
  mutable int positionWrites = 0;
  mutable std::vector<BlueprintLiveOrderWrite> recordWrites;
  // The submits and futures cancels wait while `hold` is set.

  bool hasSettings() const override { return settings; }
  std::optional<bool> autoTradingEnabled() const override {
    return settings ? std::optional<bool>(autoTrading) : std::nullopt;
  }
  std::optional<QString> marketMode() const override { return settings ? std::optional(marketModeText) : std::nullopt; }
  std::optional<QString> defaultInterval() const override { return settings ? std::optional(interval) : std::nullopt; }
  std::optional<QString> defaultDataSource() const override {
    return settings ? std::optional(dataSource) : std::nullopt;
  }
  // The platform is compared without case, the symbol exactly. An empty mode on either side
  // matches anything, and the first match wins: with a row without a mode ahead of a "cross" row,
  // asking for "cross" returns the former. Put the more specific rows first.
  std::optional<Value> findFuturesSymbolCatalogItem(const QString& platform, const QString& symbol,
                                                    const QString& mode) const override {
    catalogModesAsked.push_back(mode);
    for (const Value& row : catalog) {
      if (row.value("platform").toString().compare(platform, Qt::CaseInsensitive) != 0) continue;
      if (row.value("symbol").toString() != symbol) continue;
      const QString rowMode = row.value("mode").toString();
      if (mode.isEmpty() || rowMode.isEmpty() || rowMode == mode) return row.deepCopy();
    }
    return std::nullopt;
  }
  ValueList accounts() const override { return accountRows; }
  std::optional<std::vector<SymbolModel>> marketRows() const override { return rows; }
  std::optional<double> lastKlineClose(const QString& symbol) const override {
    auto it = lastCloses.find(symbol);
    if (it == lastCloses.end()) return std::nullopt;
    return it->second;
  }
  // Makes `limit` flat candles one minute apart, whatever interval was asked for. A limit of 3
  // gives prices 101, 102 and 103 at 60000, 120000 and 180000 ms; a limit of zero or less gives an
  // empty list.
  QCoro::Task<std::vector<KLineEntity>> fetchKline(QString symbol, QString, int limit, QString,
                                                   QString) const override {
    klineCalls.emplace_back(symbol, limit);
    std::vector<KLineEntity> candles;
    for (int i = 1; i <= limit; ++i) {
      KLineEntity candle;
      candle.open = candle.high = candle.low = candle.close = 100.0 + i;
      candle.timestamp = 60'000LL * i;
      candles.push_back(candle);
    }
    co_return candles;
  }

  bool hasOrderService() const override { return orderService; }
  ValueList futuresPositions() const override { return positions; }
  ValueList spotOpenOrders() const override { return spotOrders; }
  ValueList futuresOpenOrders() const override { return futuresOrders; }
  // The call is recorded before the gate, so a test can inspect it while it is held. The answer is
  // taken only after the release, so a test may still add to `script` in the meantime.
  QCoro::Task<OrderResult> submitOrder(QString accountKey, OrderRequest request) const override {
    calls.push_back({.operation = "submit", .accountKey = accountKey, .request = request});
    co_await gate();
    co_return next();
  }
  // Does not pass the gate: a spot cancel answers at once even while `hold` is set.
  QCoro::Task<OrderResult> cancelSpotOrder(QString accountKey, Value order) const override {
    calls.push_back({.operation = "cancelSpot", .accountKey = accountKey, .row = order});
    co_return next();
  }
  QCoro::Task<OrderResult> cancelFuturesOrder(QString accountKey, Value order) const override {
    calls.push_back({.operation = "cancelFutures", .accountKey = accountKey, .row = order});
    co_await gate();
    co_return next();
  }
  QCoro::Task<OrderResult> closeFuturesPosition(QString accountKey,
                                                OrderService::FuturesPositionClose close) const override {
    calls.push_back({.operation = "close", .accountKey = accountKey, .close = close});
    co_return next();
  }
  // The unnamed text between the two prices is not recorded, so a test cannot check it here.
  QCoro::Task<OrderResult> updateFuturesPositionTpSl(QString accountKey, Value position, QString positionSide,
                                                     std::optional<double> stopLoss, QString,
                                                     std::optional<double> takeProfit) const override {
    calls.push_back({.operation = "tpsl",
                     .accountKey = accountKey,
                     .row = position,
                     .positionSide = positionSide,
                     .stopLoss = stopLoss,
                     .takeProfit = takeProfit});
    co_return next();
  }
  void markRecentFuturesPositionClose(const QString& accountKey, const QString& positionSide, const QString& side,
                                      const QString& symbol) const override {
    closeMarks.push_back({accountKey, positionSide, side, symbol});
  }
  // `drop` returns true for rows to remove; the others keep their order. The list is replaced only
  // after the loop, so `drop` sees the old list throughout.
  void removeFuturesPositions(const std::function<bool(const Value&)>& drop) const override {
    ValueList kept;
    for (const Value& row : positions)
      if (!drop(row)) kept.push_back(row);
    if (kept.size() != positions.size()) ++positionWrites;
    positions = kept;
  }
  QCoro::Task<void> upsertLiveOrder(BlueprintLiveOrderWrite order) const override {
    // The copy has to be taken first, because the next statement moves `order` away.
    recordWrites.push_back(order);
    auto task = BlueprintLiveRuntimeGatewayServices::upsertLiveOrder(std::move(order));
    co_await std::move(task);
  }

  static std::function<OrderResult()> accepted(const char* raw = R"({"orderId":"9001"})", const char* requestId = "req-1",
                                               const char* message = "");
  static std::function<OrderResult()> failed(const char* message, const char* code = "exchange-rejected",
                                             const char* raw = nullptr);
  // The text is copied into the closure, so `what` need not outlive this call. The exception
  // leaves through next() into the coroutine and is rethrown where the caller awaits the task.
  static std::function<OrderResult()> throws(const char* what) {
    return [w = QString::fromUtf8(what)]() -> OrderResult { throw std::runtime_error(w.toStdString()); };
  }

 private:
  // With an empty script the answer is an accepted order with id 9001 and request id "req-1".
  OrderResult next() const {
    if (script.empty()) return accepted()();
    auto answer = script.front();
    // Removed before it is called, so an answer that throws is used up too and the next call gets
    // the next entry.
    script.pop_front();
    return answer();
  }
};

// Parses the body once, when the answer is queued, and not when it is given. A null `raw` gives a
// result without a body, and an empty message one without a message.
inline std::function<OrderResult()> RecordingGatewayServices::accepted(const char* raw, const char* requestId,
                                                                      const char* message) {
  const Value body = raw ? json::parse(QByteArray(raw)).value : Value();
  const QString text = QString::fromUtf8(message);
  return [body, id = QString::fromUtf8(requestId), text] {
    return OrderResult::ok(QStringLiteral("BINANCE"), body.isNull() ? std::nullopt : std::optional<Value>(body), id,
                           text.isEmpty() ? std::nullopt : std::optional<QString>(text));
  };
}

// Unlike accepted(), this passes the message on even when it is empty; only the body is optional.
inline std::function<OrderResult()> RecordingGatewayServices::failed(const char* message, const char* code,
                                                                    const char* raw) {
  const Value body = raw ? json::parse(QByteArray(raw)).value : Value();
  return [body, text = QString::fromUtf8(message), id = QString::fromUtf8(code)] {
    return OrderResult::fail(text, QStringLiteral("BINANCE"), id,
                             body.isNull() ? std::nullopt : std::optional<Value>(body));
  };
}

}  // namespace kw::test
