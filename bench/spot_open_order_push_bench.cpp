// A pushed Binance spot "executionReport" from a loopback user-stream peer
// on its own thread, through WebSocketService, the Binance service's
// handler, the order service and the trading snapshot to the end of the
// paint of the positions panel's spot open-order table that shows the
// change in the merged row. The account has 500 open OTOCO lists (1,500
// orders): each a working LIMIT buy with a pending LIMIT_MAKER take profit
// and a pending STOP_LOSS_LIMIT stop loss, stored as the refresh stores
// them and shown as 500 merged rows. Each measured report is a partial fill
// of one list's working order, so the row's executed quantity changes and
// the lists keep their size. Run it beside BM_BinanceFuturesOrderPushToList
// (the same road up to the order service's list) in the same run.
#include "bench_application.h"
#include "common/utils/account_key_utils.h"
#include "common/utils/value_readers.h"
#include "common/values/app_constants.h"
#include "exchanges/binance/binance_service.h"
#include "exchanges/binance/spot/binance_spot_order_list_legs.h"
#include "foundation/diagnostics.h"
#include "foundation/service_registry.h"
#include "kit/widgets/tables/app_table.h"
#include "pages/main/home/data_list/controller/home_data_list_controller.h"
#include "pages/main/home/data_list/controller/spot_open_order_merge.h"
#include "pages/main/home/data_list/view/home_data_list_page.h"
#include "pages/main/home/data_list/view/spot_order_list_view.h"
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
#include <cmath>
#include <memory>
#include <vector>

namespace {

using kw::bench::push::steadyNs;
using kw::bench::push::TablePaintWatch;
using kw::bench::push::UserStreamPeerThread;
using kw::test::pumpUntil;

constexpr int kLists = 500;
constexpr qint64 kSeedTime = 1'700'000'000'000;
constexpr qint64 kPushTime = 1'800'000'000'000;
const char* const kSymbols[] = {"BTCUSDT", "ETHUSDT", "SOLUSDT", "BNBUSDT", "XRPUSDT"};

qint64 workingId(int list) { return 500'000 + list * 3; }
double workingPrice(int list) { return 100.0 + list * 0.5; }
const char* symbolOf(int list) { return kSymbols[list % 5]; }

// One order of GET /api/v3/openOrders.
kw::Value restOrder(int list, int leg) {
  const double entry = workingPrice(list);
  const char* type = leg == 0 ? "LIMIT" : leg == 1 ? "LIMIT_MAKER" : "STOP_LOSS_LIMIT";
  const double price = leg == 0 ? entry : leg == 1 ? entry * 1.05 : entry * 0.949;
  const double stop = leg == 2 ? entry * 0.95 : 0.0;
  const qint64 time = kSeedTime + list * 1000;
  return kw::Value::object({{"symbol", symbolOf(list)},
                            {"orderId", workingId(list) + leg},
                            {"orderListId", 10'000 + list},
                            {"clientOrderId", QStringLiteral("kwl%1x%2").arg(list).arg(leg)},
                            {"price", QString::number(price, 'f', 2)},
                            {"origQty", "1.00000000"},
                            {"executedQty", "0.00000000"},
                            {"cummulativeQuoteQty", "0.00000000"},
                            {"status", leg == 0 ? "NEW" : "PENDING_NEW"},
                            {"timeInForce", "GTC"},
                            {"type", type},
                            {"side", leg == 0 ? "BUY" : "SELL"},
                            {"stopPrice", QString::number(stop, 'f', 2)},
                            {"time", time},
                            {"updateTime", time},
                            {"isWorking", leg == 0},
                            {"workingTime", leg == 0 ? kw::Value(time) : kw::Value(-1)},
                            {"origQuoteOrderQty", "0.00000000"}});
}

// The account's open orders as the refresh stores them: mapped, and the
// legs of each list collapsed into one row.
kw::ValueList seedOpenOrders(const QString& account) {
  kw::ValueList mapped;
  mapped.reserve(kLists * 3);
  for (int list = 0; list < kLists; ++list) {
    for (int leg = 0; leg < 3; ++leg) {
      kw::Value row = kw::BinanceService::mapSpotOrder(restOrder(list, leg));
      row.insert(QStringLiteral("platform"), kw::Value("Binance"));
      row.insert(QStringLiteral("accountKey"), kw::Value(account));
      row.insert(QStringLiteral("account"), kw::Value("Main"));
      mapped.push_back(std::move(row));
    }
  }
  return kw::binance::collapseSpotGroupedOpenOrders(kw::BinanceService::mergeSpotOrderListsIntoOpenOrders(mapped, {}));
}

// A partial fill of the list's working order, as the WebSocket API's user
// data stream sends it: `executed` in all, `last` of it in this trade.
QString partialFill(int list, double executed, double last, qint64 tradeId, qint64 at) {
  const double price = workingPrice(list);
  return QStringLiteral(R"({"subscriptionId":0,"event":{"e":"executionReport","E":%1,"s":"%2","c":"kwl%3x0","S":"BUY",)"
                        R"("o":"LIMIT","f":"GTC","q":"1.00000000","p":"%4","P":"0.00000000","F":"0.00000000","g":%5,)"
                        R"("C":"","x":"TRADE","X":"PARTIALLY_FILLED","r":"NONE","i":%6,"l":"%7","z":"%8","L":"%4",)"
                        R"("n":"0.00000100","N":"BNB","T":%1,"t":%9,"v":0,"I":%9,"w":false,"m":true,"M":true,)"
                        R"("O":%10,"Z":"%11","Y":"%12","Q":"0.00000000","W":%10,"V":"EXPIRE_MAKER"}})")
      .arg(at)
      .arg(QLatin1String(symbolOf(list)))
      .arg(list)
      .arg(QString::number(price, 'f', 2))
      .arg(10'000 + list)
      .arg(workingId(list))
      .arg(QString::number(last, 'f', 8))
      .arg(QString::number(executed, 'f', 8))
      .arg(tradeId)
      .arg(kSeedTime + list * 1000)
      .arg(QString::number(executed * price, 'f', 8))
      .arg(QString::number(last * price, 'f', 8));
}

// The merged row the table holds for the list with the order among its
// legs. The table holds each list as the group of its legs and merges it
// only when the row comes into view: the group is merged here afresh, so the
// check leaves it as the product left it. Null when no list holds the order.
kw::Value heldMergedRow(const kw::ValueList& rows, const QString& orderId) {
  static const QString kOrderId = QStringLiteral("orderId");
  for (const kw::Value& row : rows) {
    const std::shared_ptr<kw::RunObject> object = row.asObject();
    const auto* group = dynamic_cast<const kw::SpotOpenOrderMerge::PendingGroup*>(object.get());
    if (!group) continue;
    for (const kw::Value& leg : group->legs()) {
      if (kw::value_readers::valueText(leg.value(kOrderId)) == orderId) {
        return kw::SpotOpenOrderMerge::buildMergedRow(group->key(), group->legs());
      }
    }
  }
  return {};
}

// Every row shown is a list merged with its take profit and stop loss.
bool allMerged(const kw::ValueList& rows) {
  return std::all_of(rows.begin(), rows.end(), [](const kw::Value& row) {
    return kw::HomeDataListController::asNum(row.value(QStringLiteral("takeProfitPrice"))) > 0 &&
           kw::HomeDataListController::asNum(row.value(QStringLiteral("stopLossPrice"))) > 0;
  });
}

void BM_SpotOpenOrderPushToPaint(benchmark::State& state) {
  kw::bench::PanelServices services(QStringLiteral("Spot"));
  kw::setDiagnosticSink([](const QString&) {});
  auto& orders = *services.orders;
  const QString account = services.key;
  orders.replaceByAccount(orders.spotOpenOrders, account, seedOpenOrders(account));

  const auto cleanUp = [&] { kw::setDiagnosticSink({}); };
  auto window = std::make_unique<QWidget>();
  window->resize(1600, 400);
  auto* page = new kw::HomeDataListPage(window.get());
  page->setGeometry(0, 0, 1600, 400);
  window->show();
  page->controller().switchMainTab(kw::SpotOrderListView::kOpenOrders);
  kw::SpotOrderListView* view = nullptr;
  pumpUntil(
      [&] {
        view = qobject_cast<kw::SpotOrderListView*>(page->tabsContent());
        return view && view->rows().size() == static_cast<size_t>(kLists);
      },
      10'000);
  if (!view || view->rows().size() != static_cast<size_t>(kLists) || !allMerged(view->rows()) || !view->table()) {
    window.reset();
    cleanUp();
    state.SkipWithError("the spot open-order tab never showed the 500 merged rows");
    return;
  }
  kw::AppTable* table = view->table();
  // The merged row of the list pushed last, once it shows the executed
  // quantity the push carried.
  QString watchedId;
  double watchedExecuted = 0;
  TablePaintWatch watch(*table, [&](const kw::ValueList& rows) {
    const kw::Value row = heldMergedRow(rows, watchedId);
    return kw::value_readers::valueText(row.value(QStringLiteral("orderId"))) == watchedId &&
           std::fabs(kw::HomeDataListController::asNum(row.value(QStringLiteral("executedQty"))) - watchedExecuted) <
               1e-9;
  });

  UserStreamPeerThread peer;
  const QUrl url = peer.start();
  kw::WebSocketService ws{kw::WebSocketProxyHooks{}};
  kw::BinanceService binance;
  kw::Lifetime lifetime;
  const QString key = binance.buildUserWsKey(account, false);
  if (!kw::bench::push::connectToPeer(ws, key, url)) {
    peer.stop();
    window.reset();
    cleanUp();
    state.SkipWithError("no loopback connection");
    return;
  }
  ws.stream(key)->listen(
      [&](const kw::WebSocketFrame& frame) { binance.handleUserWsEvent(orders, account, frame, false); }, lifetime);

  std::vector<double> spans;
  std::vector<double> executed(kLists, 0.0);
  int step = 0;
  bool failed = false;
  for (auto _ : state) {
    // Lists in turn, each fill a thousandth of the order: never filled.
    const int list = (step * 7) % kLists;
    const double last = 0.001;
    executed[list] += last;
    watchedId = QString::number(workingId(list));
    watchedExecuted = executed[list];
    watch.shown = false;
    const QString frame = partialFill(list, executed[list], last, 900'000 + step, kPushTime + step);
    ++step;
    const qint64 sentAt = steadyNs();
    peer.send(frame);
    if (!pumpUntil([&] { return watch.shown; }, 10'000)) {
      failed = true;
      break;
    }
    spans.push_back((watch.paintedAtNs - sentAt) / 1000.0);
    state.PauseTiming();
    // What the push left for later (the trade history's rebuild, a late
    // paint) ends outside the measured span.
    pumpUntil([&] { return false; }, 5);
    state.ResumeTiming();
  }
  const size_t openOrders = orders.spotOpenOrders.size();
  const size_t shownRows = view->rows().size();
  const bool stillMerged = allMerged(view->rows());
  lifetime.release();
  peer.stop();
  window.reset();
  cleanUp();
  if (failed) {
    state.SkipWithError("a pushed fill never showed in its merged row");
    return;
  }
  if (openOrders != static_cast<size_t>(kLists) || shownRows != static_cast<size_t>(kLists) || !stillMerged) {
    state.SkipWithError("the open orders changed in number or lost their legs");
    return;
  }
  state.counters["p50_us"] = kw::bench::push::percentile(spans, 0.50);
  state.counters["p99_us"] = kw::bench::push::percentile(spans, 0.99);
  state.counters["rows"] = double(shownRows);
}
BENCHMARK(BM_SpotOpenOrderPushToPaint)->Iterations(200)->Unit(benchmark::kMicrosecond);

}  // namespace
