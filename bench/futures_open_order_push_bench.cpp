// A new futures order pushed as Binance's ORDER_TRADE_UPDATE by a loopback
// user-stream peer on its own thread, through WebSocketService, the Binance
// service's handler, the order service and the trading snapshot to the end
// of the paint of the positions panel's open-order table that shows the
// order, on an account with 200 open orders. Run it beside
// BM_BinanceFuturesOrderPushToList (the same road up to the order service's
// list) in the same run. After each measured push the order is cancelled by
// a second push, outside the measured span, so the list keeps its size.
#include "bench_application.h"
#include "common/utils/account_key_utils.h"
#include "common/values/app_constants.h"
#include "exchanges/binance/binance_service.h"
#include "foundation/diagnostics.h"
#include "foundation/service_registry.h"
#include "kit/widgets/tables/app_table.h"
#include "pages/main/home/data_list/controller/home_data_list_controller.h"
#include "pages/main/home/data_list/view/home_data_list_page.h"
#include "panel_services.h"
#include "services/accounts/api_account_service.h"
#include "services/order/order_service.h"
#include "services/settings/config_service.h"
#include "services/system/log_service.h"
#include "services/transport/web_socket_service.h"
#include "support/loopback.h"
#include "trading/presentation/home_presentation_bridge_service.h"
#include "trading/trade_lines/trading_snapshot_bridge_service.h"
#include "user_stream_push.h"

#include <QWidget>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

namespace {

using kw::bench::push::steadyNs;
using kw::bench::push::TablePaintWatch;
using kw::bench::push::UserStreamPeerThread;
using kw::test::pumpUntil;

constexpr int kOpenOrders = 200;

QString orderEvent(qint64 orderId, const char* status) {
  return QStringLiteral(
             R"({"e":"ORDER_TRADE_UPDATE","E":1800000000000,"T":1800000000000,"o":{"s":"BTCUSDT","c":"kwp-%1",)"
             R"("S":"BUY","o":"LIMIT","f":"GTC","q":"0.01","p":"64000.5","ap":"0","sp":"0","x":"%2",)"
             R"("X":"%2","i":%1,"l":"0","z":"0","L":"0","N":"USDT","n":"0",)"
             R"("T":1800000000000,"t":0,"R":false,"ps":"BOTH","cp":false,"rp":"0"}})")
      .arg(orderId)
      .arg(QLatin1String(status));
}

bool listed(const kw::OrderService& orders, qint64 id) {
  const QString text = QString::number(id);
  for (const kw::Value& row : orders.futuresOpenOrders.items()) {
    const kw::Value& v = row.get(QStringLiteral("orderId"));
    if (v.toString() == text || v == kw::Value(id)) return true;
  }
  return false;
}

void BM_FuturesOpenOrderPushToPaint(benchmark::State& state) {
  kw::bench::PanelServices services(QStringLiteral("Futures"));
  kw::setDiagnosticSink([](const QString&) {});
  auto& orders = *services.orders;
  const QString account = services.key;
  kw::ValueList seed;
  for (int i = 0; i < kOpenOrders; ++i) {
    seed.push_back(kw::Value::object({{"platform", "Binance"},
                                      {"accountKey", account},
                                      {"account", "Main"},
                                      {"symbol", i % 2 ? "BTCUSDT" : "ETHUSDT"},
                                      {"orderId", QString::number(i + 1)},
                                      {"clientOrderId", QStringLiteral("kwf-%1").arg(i)},
                                      {"side", "BUY"},
                                      {"type", "LIMIT"},
                                      {"status", "NEW"},
                                      {"qty", 0.01},
                                      {"price", 60000.0 + i},
                                      {"time", 1'700'000'000'000LL + i}}));
  }
  orders.replaceByAccount(orders.futuresOpenOrders, account, seed);

  auto window = std::make_unique<QWidget>();
  window->resize(1600, 400);
  auto* page = new kw::HomeDataListPage(window.get());
  page->setGeometry(0, 0, 1600, 400);
  window->show();
  page->controller().switchMainTab(1);
  pumpUntil([&] { return page->tabsContent()->findChild<kw::AppTable*>() != nullptr; }, 1000);
  auto* table = page->tabsContent()->findChild<kw::AppTable*>();
  if (!table) {
    kw::setDiagnosticSink({});
    state.SkipWithError("no open-order table");
    return;
  }
  std::atomic<qint64> watchedId{0};
  TablePaintWatch watch(*table, [&watchedId](const kw::ValueList& rows) {
    const QString id = QString::number(watchedId.load());
    return std::any_of(rows.begin(), rows.end(), [&](const kw::Value& row) {
      return row.value(QStringLiteral("orderId")).toString() == id ||
             row.value(QStringLiteral("orderId")) == kw::Value(id.toLongLong());
    });
  });

  UserStreamPeerThread peer;
  const QUrl url = peer.start();
  kw::WebSocketService ws{kw::WebSocketProxyHooks{}};
  kw::BinanceService binance;
  kw::Lifetime lifetime;
  const QString key = kw::BinanceService::kFuturesUserWsKey;
  if (!kw::bench::push::connectToPeer(ws, key, url)) {
    peer.stop();
    kw::setDiagnosticSink({});
    state.SkipWithError("no loopback connection");
    return;
  }
  ws.stream(key)->listen(
      [&](const kw::WebSocketFrame& frame) { binance.handleUserWsEvent(orders, account, frame, true); }, lifetime);

  std::vector<double> spans;
  qint64 nextId = 1'000'000;
  bool failed = false;
  for (auto _ : state) {
    const qint64 id = nextId++;
    watchedId.store(id);
    watch.shown = false;
    const qint64 sentAt = steadyNs();
    peer.send(orderEvent(id, "NEW"));
    if (!pumpUntil([&] { return watch.shown; }, 10'000)) {
      failed = true;
      break;
    }
    spans.push_back((watch.paintedAtNs - sentAt) / 1000.0);
    state.PauseTiming();
    peer.send(orderEvent(id, "CANCELED"));
    const bool gone = pumpUntil([&] { return !listed(orders, id); }, 10'000);
    pumpUntil([&] { return false; }, 5);
    state.ResumeTiming();
    if (!gone) {
      failed = true;
      break;
    }
  }
  lifetime.release();
  peer.stop();
  window.reset();
  kw::setDiagnosticSink({});
  if (failed) {
    state.SkipWithError("a pushed order never showed or never went");
    return;
  }
  state.counters["p50_us"] = kw::bench::push::percentile(spans, 0.50);
  state.counters["p99_us"] = kw::bench::push::percentile(spans, 0.99);
}
BENCHMARK(BM_FuturesOpenOrderPushToPaint)->Iterations(200)->Unit(benchmark::kMicrosecond);

}  // namespace
