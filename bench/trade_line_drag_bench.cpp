// A limit line dragged on a board panel's chart: from the mouse release on
// the line's grip (200 open orders and 20 positions in the lists) through
// the chart, the panel's model, the coordinator, the gateway and the order
// service to the moment the signed "order.modify" frame has fully arrived
// at a loopback peer on its own thread: median and p99. Beside it, in the
// same run, the submission of a new limit order and the gateway's move of
// the same order without the chart. The aim: a median under 2 ms.
// And the first paint after the release, which must show the line at the
// dropped price: release to the end of that paint, under one frame (16 ms).
#include "bench_application.h"
#include "bench_counters.h"
#include "order_socket_peer.h"
#include "common/values/app_constants.h"
#include "foundation/diagnostics.h"
#include "foundation/service_registry.h"
#include "jov_view_chart/core/jov_chart_controller.h"
#include "jov_view_chart/core/k_line_entity.h"
#include "jov_view_chart/widget/jov_chart_widget.h"
#include "jov_view_chart/widget/trade_lines/trade_line_layer.h"
#include "pages/window/chart/chart_window_chart_view.h"
#include "services/order/order_service.h"
#include "services/settings/config_service.h"
#include "support/binance/binance_imitation.h"
#include "support/loopback.h"
#include "trading/chart_window/chart_window_model.h"
#include "trading/trade_lines/order_service_trade_line_mutation_gateway.h"
#include "trading/trade_lines/trade_line_interaction_coordinator.h"
#include "trading/trade_lines/trading_snapshot_bridge_service.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QMouseEvent>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

namespace {

using kw::bench::steadyNs;
using kw::test::pumpUntil;

const QString kAccountKey = QStringLiteral("id:1");
constexpr int kListedOrders = 200;
constexpr int kPositions = 20;
constexpr int kSymbols = 10;  // the orders' symbols; the positions' are twice as many
constexpr double kLevel = 64250.0;

const QByteArray kFuturesResult =
    R"({"orderId":1,"symbol":"BTCUSDT","status":"NEW","clientOrderId":"drag-f","price":"64250.1",)"
    R"("origQty":"0.015","executedQty":"0","type":"LIMIT","side":"BUY","positionSide":"BOTH",)"
    R"("timeInForce":"GTC","updateTime":1700000000000})";

QString symbolOf(int index) {
  static const QStringList bases{"BTC", "ETH", "SOL", "BNB", "XRP", "ADA", "DOGE", "LINK", "AVAX", "DOT",
                                 "LTC", "TRX", "ATOM", "NEAR", "APT", "ARB", "OP", "SUI", "FIL", "ETC"};
  return bases[index % bases.size()] + QStringLiteral("USDT");
}

kw::Value order(int index) {
  const QString id = QString::number(index + 1);
  return kw::Value::object({{QStringLiteral("accountKey"), kAccountKey},
                            {QStringLiteral("platform"), QStringLiteral("Binance")},
                            {QStringLiteral("symbol"), symbolOf(index % kSymbols)},
                            {QStringLiteral("orderId"), id},
                            {QStringLiteral("clientOrderId"), index ? QStringLiteral("drag-f") + id : QStringLiteral("drag-f")},
                            {QStringLiteral("side"), QStringLiteral("BUY")},
                            {QStringLiteral("type"), QStringLiteral("LIMIT")},
                            {QStringLiteral("status"), QStringLiteral("NEW")},
                            {QStringLiteral("timeInForce"), QStringLiteral("GTC")},
                            {QStringLiteral("positionSide"), QStringLiteral("BOTH")},
                            {QStringLiteral("price"), 64250.1 - index},
                            {QStringLiteral("baseQty"), 0.015},
                            {QStringLiteral("qty"), 0.015 * (64250.1 - index)}});
}

kw::Value position(int index) {
  return kw::Value::object({{QStringLiteral("accountKey"), kAccountKey},
                            {QStringLiteral("platform"), QStringLiteral("Binance")},
                            {QStringLiteral("symbol"), symbolOf(index)},
                            {QStringLiteral("positionSide"), QStringLiteral("LONG")},
                            {QStringLiteral("positionAmt"), 0.02},
                            {QStringLiteral("entryPrice"), QString::number(kLevel - 150)},
                            {QStringLiteral("takeProfitPrice"), kLevel + 400},
                            {QStringLiteral("stopLossPrice"), kLevel - 500}});
}

std::shared_ptr<const std::vector<kw::KLineEntity>> candles() {
  auto out = std::make_shared<std::vector<kw::KLineEntity>>();
  for (int i = 0; i < 300; ++i) {
    const double mid = kLevel + 120 * std::sin(i / 9.0);
    kw::KLineEntity candle;
    candle.timestamp = 1'700'000'000'000 + qint64(i) * 900'000;
    candle.open = mid - 20;
    candle.close = mid + 20;
    candle.high = mid + 60;
    candle.low = mid - 60;
    candle.volume = 10;
    out->push_back(candle);
  }
  return out;
}

struct Rig {
  bool application = kw::bench::ensureApplication();
  kw::test::BinanceImitation binance;
  kw::bench::OrderSocketPeerThread peer{QStringLiteral("/ws-fapi/v1"), kFuturesResult};
  kw::OrderService* service = nullptr;
  kw::OrderServiceTradeLineMutationGateway* gateway = nullptr;
  std::unique_ptr<kw::ChartWindowModel> model;
  std::unique_ptr<QWidget> window;
  kw::ChartWindowChartView* view = nullptr;
  bool ok = false;
  int drags = 0;
  int moves = 0;

  Rig() {
    kw::setDiagnosticSink([](const QString&) {});
    kw::bench::putBinanceOrderRoad(binance, "KWELT_ENDPOINT_BINANCE_FUTURES_ORDER_WS", peer.start());
    kw::AppConstants::apiAccount().assign({kw::Value::object({{QStringLiteral("id"), 1},
                                                              {QStringLiteral("platform"), QStringLiteral("Binance")},
                                                              {QStringLiteral("name"), QStringLiteral("bench")},
                                                              {QStringLiteral("status"), 1},
                                                              {QStringLiteral("apiKey"), QStringLiteral("bench-key")},
                                                              {QStringLiteral("apiSecret"), QStringLiteral("bench-secret")}})});
    auto& r = kw::ServiceRegistry::instance();
    r.put(std::make_unique<kw::ConfigService>());
    service = &r.put(std::make_unique<kw::OrderService>());
    r.put(std::make_unique<kw::TradingSnapshotBridgeService>());
    gateway = static_cast<kw::OrderServiceTradeLineMutationGateway*>(
        &r.put<kw::TradeLineMutationGateway>(std::make_unique<kw::OrderServiceTradeLineMutationGateway>(
            kw::OrderServiceTradeLineMutationGateway::orderServiceRoutes())));
    r.put(std::make_unique<kw::TradeLineInteractionCoordinator>());
    kw::ValueList orders, positions;
    for (int i = 0; i < kListedOrders; ++i) orders.push_back(order(i));
    for (int i = 0; i < kPositions; ++i) positions.push_back(position(i));
    service->futuresPositions.assign(positions);
    service->futuresOpenOrders.assign(orders);

    model = std::make_unique<kw::ChartWindowModel>(kw::ChartWindowModelArgs{
        .symbol = QStringLiteral("BTCUSDT"), .prefix = QStringLiteral("BTC"), .suffix = QStringLiteral("USDT"),
        .type = QStringLiteral("Futures"), .mode = QStringLiteral("USDT"), .interval = QStringLiteral("15m")});
    model->showTradeLines().set(true);
    model->klines().set(candles());
    model->lastPrice().set(kLevel);
    window = std::make_unique<QWidget>();
    window->resize(1200, 700);
    view = new kw::ChartWindowChartView(*model, window.get());
    view->setGeometry(0, 0, 1200, 700);
    window->show();
    QCoreApplication::processEvents();
    ok = grip().has_value();
    for (int i = 0; i < 10 && ok; ++i) ok = dragOnce(false) > 0 && dragOnce(true) > 0 && moveOnce() > 0 && submitOnce() > 0;
  }
  ~Rig() {
    delete view;
    window.reset();
    model.reset();
    peer.quit();
    peer.wait();
    kw::AppConstants::apiAccount().clear();
    kw::ServiceRegistry::instance().reset();
    kw::setDiagnosticSink({});
  }

  kw::JovChartWidget& chart() { return *view->chart(); }
  // Where the dragged order's limit line shows its grip now.
  std::optional<QPointF> grip() {
    for (const kw::JovTradeLine& line : model->tradeLines().items()) {
      if (line.type != kw::JovTradeLineType::limitOrder || line.groupKey != QStringLiteral("group:drag-f")) continue;
      const auto layout = view->tradeLineLayer()->labelLayout(line);
      if (layout) return layout->gripRect.center();
    }
    return std::nullopt;
  }
  void send(QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, chart().mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(&chart(), &event);
  }
  bool settled() {
    return !service->moveGuard().isBusy(kw::OrderMoveGuard::keysOf(kAccountKey, order(0)));
  }

  // Nanoseconds from the release to the frame's arrival, the event loop
  // running as in the terminal (the chart paints in it too); or, with
  // `paint`, from the release to the end of the paint that follows it,
  // forced at once. 0 when the frame never came or nothing was painted.
  qint64 dragOnce(bool paint) {
    const std::optional<QPointF> from = grip();
    if (!from) return 0;
    const double dy = (++drags % 2) ? 24 : -24;
    send(QEvent::MouseButtonPress, *from, Qt::LeftButton);
    send(QEvent::MouseMove, *from + QPointF(0, dy / 2), Qt::LeftButton);
    send(QEvent::MouseMove, *from + QPointF(0, dy), Qt::LeftButton);
    const int before = peer.arrivals.load();
    const int renders = chart().mainRenderCount();
    const qint64 begin = steadyNs();
    send(QEvent::MouseButtonRelease, *from + QPointF(0, dy), Qt::NoButton);
    qint64 latency = 0;
    if (paint) {
      chart().repaint();
      latency = steadyNs() - begin;
      if (chart().mainRenderCount() == renders) return 0;
    }
    if (!pumpUntil([&] { return peer.arrivals.load() > before; })) return 0;
    if (!paint) latency = peer.lastArrivalNs.load() - begin;
    if (!pumpUntil([&] { return settled(); })) return 0;
    return latency;
  }

  template <class Start>
  qint64 timed(Start start) {
    return kw::bench::timeOrderToPeer(peer, start);
  }
  kw::Value movedRow() {
    for (const kw::Value& row : service->futuresOpenOrders.items()) {
      if (row.value(QStringLiteral("clientOrderId")).toString() == u"drag-f11") return row;
    }
    return order(10);
  }
  // Another order of the chart moved through the gateway alone, as a drop
  // would move it; the dragged order's line is left to the drags.
  qint64 moveOnce() {
    const double price = (++moves % 2) ? 64240.1 : 64250.1;
    const kw::Value row = movedRow();
    return timed([&] {
      return gateway->modifyLimitOrderPrice(kAccountKey, true, kw::TradeLineEntity::fromRaw(row), price);
    });
  }
  qint64 submitOnce() {
    const kw::ValueList rows = service->futuresOpenOrders.items();
    const qint64 latency = timed([&] {
      return service->submitOrderByAccountKey(
          kAccountKey, kw::OrderRequest{.platform = QStringLiteral("Binance"), .symbol = QStringLiteral("BTCUSDT"),
                                        .marketType = kw::OrderMarketType::futures, .side = kw::OrderSide::buy,
                                        .type = kw::OrderTypeKind::limit, .quantity = 0.015, .price = 64000.1});
    });
    service->futuresOpenOrders.assign(rows);
    return latency;
  }
};

Rig& rig() {
  static Rig instance;
  return instance;
}

void BM_TradeLineDragToPeer(benchmark::State& state) {
  Rig& r = rig();
  if (!r.ok) {
    state.SkipWithError("a drag, a move or an order never reached the peer");
    return;
  }
  std::vector<double> dragUs, paintUs, moveUs, submitUs;
  for (auto _ : state) {
    const qint64 dragged = r.dragOnce(false);
    const qint64 painted = r.dragOnce(true);
    const qint64 moved = r.moveOnce();
    const qint64 submitted = r.submitOnce();
    if (dragged <= 0 || painted <= 0 || moved <= 0 || submitted <= 0) {
      state.SkipWithError("a drag, a move or an order never reached the peer");
      return;
    }
    dragUs.push_back(double(dragged) / 1000);
    paintUs.push_back(double(painted) / 1000);
    moveUs.push_back(double(moved) / 1000);
    submitUs.push_back(double(submitted) / 1000);
    state.SetIterationTime(double(dragged) / 1e9);
  }
  kw::bench::reportMedianAndP99(state, dragUs, "drag_");
  kw::bench::reportMedianAndP99(state, paintUs, "paint_");
  kw::bench::reportMedianAndP99(state, moveUs, "move_");
  kw::bench::reportMedianAndP99(state, submitUs, "submit_");
  state.counters["ratio_submit"] = state.counters["drag_median_us"] / state.counters["submit_median_us"];
  state.counters["ratio_move"] = state.counters["drag_median_us"] / state.counters["move_median_us"];
}
BENCHMARK(BM_TradeLineDragToPeer)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(300);

}  // namespace
