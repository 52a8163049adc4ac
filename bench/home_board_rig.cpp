#include "home_board_rig.h"

#include "services/accounts/api_account_service.h"
#include "services/switching/trade_platform_bindings.h"
#include "exchanges/binance/binance_service.h"
#include "exchanges/binance/signing/binance_time_sync.h"
#include "services/market_data/stream_service.h"
#include "services/market_data/web_socket_stream_service.h"
#include "services/order/order_service.h"
#include "services/settings/config_service.h"
#include "services/settings/order_config_service.h"
#include "services/switching/service_bindings.h"
#include "services/transport/http_service.h"
#include "services/transport/http_test_support.h"
#include "services/transport/web_socket_service.h"
#include "trading/chart_window/chart_window_model.h"
#include "trading/presentation/home_presentation_bindings.h"
#include "trading/presentation/home_presentation_bridge_service.h"
#include "trading/trade_lines/trading_snapshot_bridge_service.h"
#include "pages/main/controllers/home_controller.h"
#include "pages/main/home/chart_board_panel.h"
#include "pages/main/home/chart_window_board.h"
#include "pages/main/home/home_chart_area.h"
#include "pages/main/home/home_page.h"
#include "pages/main/my_app.h"
#include "services/platform/landed_exchanges.h"
#include "support/await_sync.h"
#include "support/loopback.h"
#include "windowing/widgets/linux_window_resize_frame.h"

#include <algorithm>
#include <vector>

namespace kw::bench {

namespace {

using test::BinanceKline;
using test::BinanceMarket;

qint64 intervalMs(const QString& interval) { return interval == QLatin1String("1m") ? 60'000 : 900'000; }

// kCandles candles ending with the one open now, each symbol its own level.
QList<BinanceKline> storedCandles(int level, const QString& interval) {
  const qint64 length = intervalMs(interval);
  const qint64 now = kw::clock().nowMs();
  const qint64 newest = now - now % length;
  QList<BinanceKline> rows;
  for (int i = 0; i < HomeBoardRig::kCandles; ++i) {
    const qint64 open = newest - qint64(HomeBoardRig::kCandles - 1 - i) * length;
    const double close = 100.0 * level + (i % 7);
    const double first = close + (i % 2 == 0 ? 1.5 : -2.5);
    const auto text = [](double v) { return QString::number(v, 'f', 2); };
    rows << BinanceKline{open, text(first), text(std::max(first, close) + 1), text(std::min(first, close) - 1),
                         text(close), QStringLiteral("3"), open + length - 1};
  }
  return rows;
}

}  // namespace

const QStringList& HomeBoardRig::symbols() {
  static const QStringList list{"BTCUSDT", "ETHUSDT", "SOLUSDT", "BNBUSDT"};
  return list;
}

HomeBoardRig::HomeBoardRig(int defaultPanels) {
  BinanceTimeSync::reset();
  for (int i = 0; i < symbols().size(); ++i) {
    for (const char* interval : {"15m", "1m"}) {
      const QString name = QString::fromLatin1(interval);
      binance_.setKlines(BinanceMarket::Spot, symbols()[i], name, storedCandles(i + 1, name));
    }
  }
  http_ = &test::putIsolatedHttpService();
  auto& r = ServiceRegistry::instance();
  config_ = &r.put(std::make_unique<ConfigService>());
  r.put(std::make_unique<WebSocketService>(WebSocketProxyHooks{}));
  r.put(std::make_unique<BinanceService>());
  r.put(std::make_unique<StreamService>());
  r.put(std::make_unique<WebSocketStreamService>());
  r.put(std::make_unique<OrderService>());
  r.put(std::make_unique<TradingSnapshotBridgeService>());
  r.put(std::make_unique<HomePresentationBridgeService>());
  r.put(std::make_unique<ApiAccountService>());
  r.put(std::make_unique<OrderConfigService>());
  // The exchanges as start-up registers them: without, no data source is found.
  test::installLandedExchanges();
  installTradePlatformBindings();
  installServiceBindings();
  installHomePresentationBindings();
  test::awaitSync(http_->init());
  env_.emplace(binance_.endpointEnvironment());
  find<OrderService>().onInit();

  config_->defaultDataSource().set(QStringLiteral("Binance"));
  config_->marketMode().set(QStringLiteral("Spot"));
  const QStringList defaults = symbols().mid(0, defaultPanels);
  config_->chartSymbols().assign(std::vector<QString>(defaults.begin(), defaults.end()));
  for (int i = 0; i < defaultPanels; ++i) intervals_ << QStringLiteral("15m");
  opened_ = defaultPanels;
}

HomeBoardRig::~HomeBoardRig() {
  harness_.clear();
  test::pumpPending();
  env_.reset();
  BinanceTimeSync::reset();
}

MainPage* HomeBoardRig::buildRoot() {
  auto* root = new LinuxWindowResizeFrame(new MyApp);
  harness_.view().setContent(root);
  page_ = root->findChild<MainPage*>();
  return page_;
}

const char* HomeBoardRig::buildPaintedRoot() {
  MainPage* main = buildRoot();
  if (!main) return "the root holds no main page";
  PaintWatch home(main->tabPage(0));
  if (!runUntilPainted(home)) return "the home page was never painted";
  return nullptr;
}

HomeController& HomeBoardRig::controller() const { return find<HomeController>(); }

void HomeBoardRig::openPanels(int count, const QString& interval) {
  for (int n = 0; n < count && opened_ < symbols().size(); ++n, ++opened_) {
    const QString& symbol = symbols()[opened_];
    controller().openChartWindow({.symbol = symbol, .prefix = symbol.chopped(4), .suffix = QStringLiteral("USDT"),
                                  .type = QStringLiteral("Spot"), .interval = interval});
    intervals_ << interval;
  }
}

int HomeBoardRig::panelCount() const { return int(controller().chartWindows.size()); }

bool HomeBoardRig::waitLoaded(int limitMs) {
  const auto loaded = [&] {
    if (panelCount() != opened_) return false;
    for (const auto& chart : controller().chartWindows.items()) {
      const auto candles = chart->klines().current();
      if (!candles || candles->size() < size_t(kCandles) || chart->loading().current()) return false;
    }
    const QStringList now = binance_.subscriptions(-1);
    for (int i = 0; i < opened_; ++i) {
      if (!now.contains(symbols()[i].toLower() + QStringLiteral("@kline_") + intervals_[i])) return false;
    }
    return true;
  };
  return test::pumpUntil(loaded, limitMs);
}

QList<ChartBoardPanel*> HomeBoardRig::panelWidgets() const {
  QList<ChartBoardPanel*> panels;
  auto* home = page_ ? qobject_cast<HomePage*>(page_->tabPage(0)) : nullptr;
  if (!home || !home->chartArea()) return panels;
  for (const auto& chart : controller().chartWindows.items()) {
    if (ChartBoardPanel* panel = home->chartArea()->board()->panelFor(controller().chartWindowKey(*chart))) {
      panels << panel;
    }
  }
  return panels;
}

qint64 HomeBoardRig::pushRound() {
  const qint64 n = ++round_;
  const qint64 start = threadCpuNs();
  for (int i = 0; i < opened_; ++i) {
    const qint64 length = intervalMs(intervals_[i]);
    const qint64 now = binance_.serverTime(BinanceMarket::Spot);
    const qint64 open = now - now % length;
    const QString close = QString::number(100.0 * (i + 1) + double(n % 20) / 4, 'f', 2);
    binance_.pushKline(BinanceMarket::Spot, symbols()[i], intervals_[i],
                       {open, close, QString::number(100.0 * (i + 1) + 6, 'f', 2),
                        QString::number(100.0 * (i + 1) - 1, 'f', 2), close, QString::number(n), open + length - 1});
  }
  return threadCpuNs() - start;
}

}  // namespace kw::bench
