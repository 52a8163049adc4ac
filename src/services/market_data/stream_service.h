#pragma once

#include "common/models/symbol_model.h"
#include "common/models/symbol_ticker_payload.h"
#include "foundation/observable.h"
#include "foundation/service_registry.h"
#include "jov_view_chart/core/k_line_entity.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>
#include <vector>

namespace kw {

class TradePlatformService;
struct KlinePage;

// Candle history and the exchange that served it. Binance's spot candles
// stand in when the data source has none: such candles must be labelled and
// kept out of the data source's last closes and position prices.
struct KlineHistoryResult {
  std::vector<KLineEntity> klines;  // oldest first
  QString exchange;                 // "Binance", "OKX", ...: who answered (or was asked last)
  bool fromFallback = false;        // another exchange than the data source served them
  // No exchange answered readably: the candles are empty but the history
  // need not end there. An empty answer that did not fail is its start.
  bool failed = false;

  bool operator==(const KlineHistoryResult&) const = default;
};

// The market list of the active exchange and market mode: one row per
// symbol of the symbols table, kept current with 24 h tickers; and candle
// history with retries for the chart board and chart windows.
class StreamService : public Service {
 public:
  static StreamService& to() { return find<StreamService>(); }

  static constexpr int kKlineLimit = 500;
  static constexpr int kKlineAttempts = 3;
  // The wait before attempt n + 1 is n times this.
  static constexpr qint64 kKlineRetryStepMs = 350;

  void onClose() override { lifetime_.release(); }

  // Assigning replaces the whole list.
  ObservableList<SymbolModel>& marketData() { return marketData_; }

  // Rebuilds the rows from the symbols table for the active exchange and
  // market mode, keeping the prices of rows already listed. No catalog rows
  // keep a non-empty list; symbolListReady follows whether rows remain.
  QCoro::Task<void> getSymbolListData();
  // Loads the REST tickers of the data source and merges them, rebuilding
  // the rows first when the list is empty or a row lacks its parts. An
  // empty answer changes nothing. A ticker whose number text does not parse
  // or whose symbol or mode is not text is dropped, with one log line for
  // all such rows of the answer. Answers true.
  QCoro::Task<bool> getSymbolList();
  // Merges tickers in place, matching rows by upper-cased and compact symbol;
  // a ticker without a row is appended. One notification per call.
  void upsertMarketTickers(const std::vector<SymbolTickerPayload>& tickers);
  // Up to three fetches of 500 candles before `endTime` from the data
  // source, 350 ms and 700 ms apart; in spot, Binance is asked the same way
  // when the data source has none. Never raises: an empty list at worst,
  // marked failed unless the exchanges asked answered that they have none.
  QCoro::Task<KlineHistoryResult> fetchKlineWithRetry(QString symbol, std::optional<qint64> endTime, QString interval,
                                                      QString mode, QString marketMode);

 private:
  // The last attempt's page.
  QCoro::Task<KlinePage> fetchKlineFromServiceWithRetry(TradePlatformService& service, QString symbol,
                                                        std::optional<qint64> endTime, QString interval, QString mode,
                                                        QString marketMode);

  ObservableList<SymbolModel> marketData_;
  // Ends with the service; the coroutines check its guard after each wait.
  Lifetime lifetime_;
};

}  // namespace kw
