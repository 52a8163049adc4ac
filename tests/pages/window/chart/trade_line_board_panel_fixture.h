#pragma once

// A home board panel end to end: the panel's model with its real chart view
// (the chart widget and its trade-line layer) on the offscreen platform,
// over the trading snapshot bridge, the trade-line coordinator and gateway,
// the real order service with both Binance adapters and the loopback Binance
// imitation holding a stored, logged-in account. The rows reach the lists
// by the order service's refresh and the account's user streams. Pointer
// helpers press, drag and release on a line's grip and close mark with real
// mouse events.
#include "services/order/modify/order_trade_line_end_to_end.h"

#include "common/utils/app_alert_dialog.h"
#include "jov_view_chart/widget/jov_chart_widget.h"
#include "jov_view_chart/widget/trade_lines/trade_line_layer.h"
#include "pages/window/chart/chart_window_chart_view.h"
#include "services/system/audio_service.h"
#include "support/recorded_alerts.h"
#include "trading/chart_window/chart_window_model.h"
#include "trading/chart_window/loading_view_builder.h"
#include "trading/trade_lines/order_service_trade_line_mutation_gateway.h"
#include "trading/trade_lines/trade_line_interaction_coordinator.h"
#include "trading/trade_lines/trading_snapshot_bridge_service.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>

#include <memory>
#include <vector>

namespace kw::test {

// The cues in the order they were played.
struct RecordedCues : AudioService {
  void playError() override { played.push_back(QStringLiteral("error")); }
  void playOpenPosition() override { played.push_back(QStringLiteral("open")); }
  void playClosePosition() override { played.push_back(QStringLiteral("close")); }
  QStringList played;
};

// Counts the events of one type an object receives.
class EventCounter : public QObject {
 public:
  EventCounter(QObject* watched, QEvent::Type type, int& count) : type_(type), count_(count) {
    watched->installEventFilter(this);
  }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == type_) ++count_;
    return false;
  }

 private:
  QEvent::Type type_;
  int& count_;
};

// One board panel: its model and the chart view shown over it in a window
// of its own. The view goes before the model.
struct BoardPanel {
  std::unique_ptr<ChartWindowModel> model;
  std::unique_ptr<QWidget> window;
  ChartWindowChartView* view = nullptr;  // owned by the window

  JovChartWidget& chart() const { return *view->chart(); }
  TradeLineLayer& layer() const { return *view->tradeLineLayer(); }
  std::vector<JovTradeLine> lines() const { return model->tradeLines().items(); }
  ~BoardPanel() {
    window.reset();
    if (model) model->dispose();
  }
};

class TradeLineBoardPanelTest : public TradeLineEndToEndTest {
 protected:
  static constexpr int kWidth = 760;
  static constexpr int kHeight = 460;

  void SetUp() override {
    TradeLineEndToEndTest::SetUp();
    userEnv.emplace(binance.userDataEnvironment());
    // Logged in: the current account is the one holding the test key.
    storeBinanceAccount(kMoveKey, kMoveSecret, {{QStringLiteral("status"), 1}});
    auto& registry = ServiceRegistry::instance();
    snapshots = &registry.put(std::make_unique<TradingSnapshotBridgeService>());
    registry.put<TradeLineMutationGateway>(
        std::make_unique<OrderServiceTradeLineMutationGateway>(OrderServiceTradeLineMutationGateway::orderServiceRoutes()));
    registry.put(std::make_unique<TradeLineInteractionCoordinator>());
    registry.remove<AudioService>(QString(), true);
    cues = &static_cast<RecordedCues&>(registry.put<AudioService>(std::make_unique<RecordedCues>()));
    AppAlertDialog::installPresenter(alerts);
    LoadingViewBuilder::install([this](const QString& text) {
      loadingTexts << text;
      return new QObject;
    });
  }
  void TearDown() override {
    panels.clear();
    lifetime.release();
    AppAlertDialog::installPresenter(nullptr);
    LoadingViewBuilder::install({});
    userEnv.reset();
    TradeLineEndToEndTest::TearDown();
  }

  // Candles from 88 to 112 around 100, so every line of the tests is in view.
  static KLineSeries candles() {
    auto rows = std::make_shared<std::vector<KLineEntity>>();
    double open = 100;
    for (int i = 0; i < 80; ++i) {
      const double close = 100 + ((i % 8) < 4 ? 1.5 : -1.5) * (i % 4);
      KLineEntity candle;
      candle.open = open;
      candle.close = close;
      candle.high = std::max(open, close) + 1;
      candle.low = std::min(open, close) - 1;
      candle.volume = 10;
      candle.timestamp = 1'700'000'000'000 + qint64(i) * 900'000;
      rows->push_back(candle);
      open = close;
    }
    rows->front().high = 112;
    rows->back().low = 88;
    return rows;
  }

  BoardPanel& openPanel(bool futures) {
    auto panel = std::make_unique<BoardPanel>();
    panel->model = std::make_unique<ChartWindowModel>(ChartWindowModelArgs{
        .symbol = QStringLiteral("BTCUSDT"),
        .prefix = QStringLiteral("BTC"),
        .suffix = QStringLiteral("USDT"),
        .type = futures ? QStringLiteral("Futures") : QStringLiteral("Spot"),
        .mode = futures ? std::optional<QString>(QStringLiteral("USDT")) : std::nullopt,
        .interval = QStringLiteral("15m")});
    panel->model->klines().set(candles());
    // The lines shown (a chart setting that starts off), nothing else over the candles.
    panel->model->showTradeLines().set(true);
    panel->model->quickTradeEnabled().set(false);
    panel->model->indicators().assign({});
    panel->window = std::make_unique<QWidget>();
    panel->window->resize(kWidth, kHeight);
    panel->view = new ChartWindowChartView(*panel->model, panel->window.get());
    panel->view->setGeometry(0, 0, kWidth, kHeight);
    panel->model->setShowContext(panel->window.get());
    panel->model->chartController().setScale(qint64(panel->model->klines().current()->size()), 8, 0);
    panel->model->chartController().setInitialScrollOffset(0);
    panel->window->show();
    layOut(*panel);
    panels.push_back(std::move(panel));
    return *panels.back();
  }
  // One paint lays the chart out, so the pills have their places.
  static void layOut(const BoardPanel& panel) { (void)panel.chart().grab(); }
  static QImage picture(const BoardPanel& panel) { return panel.view->grab().toImage(); }

  // The account's user stream of the market, its frames into the order
  // service as the account's session hands them.
  void openUserStream(bool futures) {
    const std::optional<QString> listenKey =
        run(BinanceService::to().createUserListenKey(SecretText(QString::fromLatin1(kMoveKey)), futures));
    ASSERT_TRUE(listenKey.has_value());
    const QString key = BinanceService::to().buildUserWsKey(kMoveAccount, futures);
    bool connected = false;
    const auto connecting = [&]() -> QCoro::Task<void> {
      QCoro::Task<void> open = ws.connect(key, BinanceService::to().buildUserWsUrl(futures, *listenKey));
      co_await std::move(open);
      QCoro::Task<void> init = BinanceService::to().initUserWs(SecretText(QString::fromLatin1(kMoveKey)), SecretText(),
                                                               SecretText(QString::fromLatin1(kMoveSecret)), futures, key);
      co_await std::move(init);
      connected = true;
    };
    auto task = connecting();
    ASSERT_TRUE(pumpUntil([&] { return connected; }, 10'000));
    ws.stream(key)->listen(
        [this, futures](const WebSocketFrame& frame) {
          service->ingestUserWsEvent(kMoveAccount, frame, futures, QStringLiteral("Binance"));
        },
        lifetime);
  }

  // --- Lines on screen ---------------------------------------------------------
  // The index of the panel's line of that type and label; -1 when none.
  static int indexOf(const BoardPanel& panel, JovTradeLineType type, const QString& label = {}) {
    const std::vector<JovTradeLine> lines = panel.lines();
    for (size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].type == type && (label.isEmpty() || lines[i].label == label)) return int(i);
    }
    return -1;
  }
  static JovTradeLineLabelLayout pillOf(const BoardPanel& panel, int index) {
    layOut(panel);
    const std::vector<JovTradeLine> shown = panel.chart().options().tradeLines;
    EXPECT_TRUE(index >= 0 && size_t(index) < shown.size()) << "line " << index;
    if (index < 0 || size_t(index) >= shown.size()) return {};
    const std::optional<JovTradeLineLabelLayout> layout = panel.layer().labelLayout(shown[size_t(index)]);
    EXPECT_TRUE(layout) << "line " << index << " has no pill on screen";
    return layout.value_or(JovTradeLineLabelLayout{});
  }
  static double yOf(const BoardPanel& panel, double price) { return panel.chart().mapper()->priceToScreenY(price); }

  static void send(const BoardPanel& panel, QEvent::Type type, QPointF at, Qt::MouseButton button,
                   Qt::MouseButtons buttons) {
    QWidget* target = &panel.chart();
    QMouseEvent event(type, at, target->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
  }
  // Presses the line's grip, drags it in steps to the price and lets go.
  static void dragLine(const BoardPanel& panel, int index, double price) {
    const QPointF grip = pillOf(panel, index).gripRect.center();
    const QPointF to(grip.x(), yOf(panel, price));
    send(panel, QEvent::MouseButtonPress, grip, Qt::LeftButton, Qt::LeftButton);
    for (int step = 1; step <= 4; ++step) {
      send(panel, QEvent::MouseMove, grip + (to - grip) * step / 4.0, Qt::NoButton, Qt::LeftButton);
    }
    send(panel, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
  }
  // A press and release on the line's close mark.
  static void closeLine(const BoardPanel& panel, int index) {
    const QPointF mark = pillOf(panel, index).closeRect.center();
    send(panel, QEvent::MouseButtonPress, mark, Qt::LeftButton, Qt::LeftButton);
    send(panel, QEvent::MouseButtonRelease, mark, Qt::LeftButton, Qt::NoButton);
  }

  static BinanceMarket marketOf(bool futures) { return futures ? BinanceMarket::UsdtFutures : BinanceMarket::Spot; }
  // The one open order of the key on the market; none when it holds none or several.
  std::optional<BinanceOrder> onlyOpenOrder(bool futures) const {
    const QList<BinanceOrder> open = openOnExchange(marketOf(futures));
    if (open.size() != 1) return std::nullopt;
    return open.front();
  }
  bool maskShown() const { return config->fullMaskVisible().current(); }
  QStringList alertTexts() const {
    QStringList out;
    for (const RecordedAlerts::Shown& shown : alerts->shown) out << shown.alert.message;
    return out;
  }

  // Runs loopback I/O, moving manual time on by 100 ms whenever nothing
  // else is left to do, until the condition holds; false when `limitMs`
  // passed first.
  bool settleWithin(const std::function<bool()>& done, qint64 limitMs = 9'000) {
    const qint64 start = time.nowMs();
    while (!done()) {
      pumpUntilQuiet(done, [&] { return http->requestsInFlight() > 0 || time.pendingCount() == 0; });
      if (done()) break;
      if (time.nowMs() - start >= limitMs) return false;
      time.advance(100);
    }
    return true;
  }
  // A gesture's work has ended: its loading mask went up and came down.
  std::function<bool()> gestureEnded() {
    const qsizetype before = loadingTexts.size();
    return [this, before] { return loadingTexts.size() > before && !maskShown(); };
  }

  // Runs the event loop over loopback I/O until the condition holds,
  // without moving the clock.
  bool settle(const std::function<bool()>& condition) { return pumpUntil(condition, 10'000); }

  TradingSnapshotBridgeService* snapshots = nullptr;
  RecordedCues* cues = nullptr;
  std::shared_ptr<RecordedAlerts> alerts = std::make_shared<RecordedAlerts>();
  QStringList loadingTexts;
  std::optional<ScopedEnv> userEnv;
  std::vector<std::unique_ptr<BoardPanel>> panels;
  Lifetime lifetime;
};

}  // namespace kw::test
