#pragma once

// The terminal's main page with the home board, its panels on the loopback
// Binance: the services the board works with in the terminal (settings on
// Binance spot, the real HTTP and WebSocket clients, BinanceService,
// StreamService and the market-data hub, the order and account services
// and the bridges), the imitation holding 500 candles of each symbol, and
// the root the runner puts into its main view. Time is real: the hub's
// flushes and the sockets run on their own. Used by the home board's
// benchmarks and the screenshot program.
#include "main_view_harness.h"
#include "process_measures.h"
#include "support/binance/binance_imitation.h"
#include "support/scoped_env.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace kw {
class ConfigService;
class HomeController;
class HttpService;
class MainPage;
class ChartBoardPanel;
}  // namespace kw

namespace kw::bench {

class HomeBoardRig {
 public:
  static constexpr int kCandles = 500;  // one history page
  static const QStringList& symbols();  // four, the panels' order

  // defaultPanels: how many of the four symbols are the spot mode's
  // default charts (opened at 15m after the home tab's first frame); 0
  // leaves the board empty until openPanels().
  explicit HomeBoardRig(int defaultPanels);
  ~HomeBoardRig();
  HomeBoardRig(const HomeBoardRig&) = delete;
  HomeBoardRig& operator=(const HomeBoardRig&) = delete;

  // Builds the root (the resize frame around MyApp) into the view; the
  // main page, or none.
  MainPage* buildRoot();
  // buildRoot, then runs until the home tab has painted: nullptr, or what
  // went wrong.
  const char* buildPaintedRoot();
  MainPage* page() const { return page_; }
  MainViewHarness& harness() { return harness_; }
  test::BinanceImitation& binance() { return binance_; }
  HomeController& controller() const;

  // Opens panels for the next `count` symbols at the interval.
  void openPanels(int count, const QString& interval);
  // Waits until every panel holds its candles, has stopped loading and its
  // socket stream is subscribed; false after limitMs.
  bool waitLoaded(int limitMs = 20'000);
  int panelCount() const;
  // The board's panel widgets, in the controller's order.
  QList<ChartBoardPanel*> panelWidgets() const;

  // One update of the current candle to each panel's stream; returns the
  // CPU nanoseconds this thread spent sending them (the imitation shares
  // the UI thread, so its part can be taken out).
  qint64 pushRound();

 private:
  QString intervalOf(const QString& symbol) const;

  MainViewHarness harness_{MainViewHarness::Time::real};
  test::BinanceImitation binance_;
  std::optional<test::ScopedEnv> env_;
  HttpService* http_ = nullptr;
  ConfigService* config_ = nullptr;
  MainPage* page_ = nullptr;
  int opened_ = 0;
  QStringList intervals_;  // of the opened symbols, by symbol index
  qint64 round_ = 0;
};

}  // namespace kw::bench
