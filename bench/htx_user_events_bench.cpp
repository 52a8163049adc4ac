// HTX swap account work off the network.
//
// BM_HtxSwapOrderPushToList: an order push ("orders_cross.*"), sent
// gzip-compressed by a loopback notification peer on its own thread,
// through WebSocketService's stream and the order service's user-socket
// entry (OrderService::ingestUserWsEvent, as the account session hands its
// frames on) and the HTX swap handler to the futuresOpenOrders
// notification, on an account with 1,000 open orders and 200 positions;
// beside it, in the same run, a bare QWebSocket receiving the same frames.
// Each push partly fills one existing open order, so the list keeps its
// size. The aim: a median under 2 ms.
//
// BM_HtxTpSlPollTickTenAccounts: the work of one TP/SL poll tick for ten
// accounts, its signed request left out: per account the positions read
// from the order service, the TP/SL answer read and mapped, and the
// account's TP/SL open orders replaced (with the positions' TP/SL synced).
#include "bench_application.h"
#include "order_socket_peer.h"
#include "user_stream_push.h"
#include "common/utils/utility_service_bridge.h"
#include "exchanges/htx/htx_service.h"
#include "exchanges/htx/futures/htx_swap_open_orders.h"
#include "exchanges/htx/futures/htx_swap_rows.h"
#include "foundation/diagnostics.h"
#include "foundation/gzip.h"
#include "foundation/json_reader.h"
#include "foundation/service_registry.h"
#include "services/order/order_service.h"
#include "services/platform/trade_platform_router.h"
#include "services/settings/config_service.h"
#include "services/switching/trade_platform_bindings.h"
#include "services/transport/web_socket_service.h"
#include "support/htx/htx_imitation.h"
#include "support/loopback.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QSet>
#include <QWebSocket>

#include <memory>
#include <vector>

namespace {

using kw::bench::push::percentile;
using kw::bench::push::steadyNs;
using kw::test::pumpUntil;

constexpr int kOpenOrders = 1000;
constexpr int kPositions = 200;
const QString kAccount = QStringLiteral("id:1");

QByteArray contractOf(int position) { return "S" + QByteArray::number(position) + "-USDT"; }

// One swap order record as HTX pushes and lists it: a limit buy opening a
// long, `filled` contracts of 1,000 executed (status 4 once any is).
QByteArray orderRecord(int order, int filled, qint64 at) {
  const QByteArray id = QByteArray::number(918800256249405440LL + order);
  return R"({"symbol":"S)" + QByteArray::number(order % kPositions) + R"(","contract_code":")" +
         contractOf(order % kPositions) + R"(","volume":1000,"price":100.5,"order_price_type":"limit",)"
         R"("direction":"buy","offset":"open","status":)" + (filled ? QByteArray("4") : QByteArray("3")) +
         R"(,"lever_rate":10,"order_id":)" + id + R"(,"order_id_str":")" + id +
         R"(","client_order_id":)" + QByteArray::number(1700000000000LL + order) +
         R"(,"order_source":"api","order_type":1,"created_at":1700000000000,"trade_volume":)" +
         QByteArray::number(filled) + R"(,"trade_turnover":)" + QByteArray::number(filled * 0.1005) +
         R"(,"fee":0,"trade_avg_price":100.5,"margin_frozen":10.05,"profit":0,"margin_mode":"cross",)"
         R"("margin_account":"USDT","fee_asset":"USDT","is_tpsl":0,"update_time":)" + QByteArray::number(at) +
         R"(,"reduce_only":0})";
}

QByteArray positionRecord(int position) {
  return R"({"symbol":"S)" + QByteArray::number(position) + R"(","contract_code":")" + contractOf(position) +
         R"(","volume":10,"available":10,"frozen":0,"cost_open":100.0,"cost_hold":100.0,"profit_unreal":1.0,)"
         R"("profit_rate":0.01,"lever_rate":10,"position_margin":100.0,"direction":"buy","profit":1.0,)"
         R"("last_price":101.0,"margin_mode":"cross","margin_account":"USDT","position_mode":"dual_side"})";
}

kw::Value parsed(const QByteArray& json) { return kw::json::parse(json).value; }

kw::ValueList decorated(const kw::ValueList& rows, const QString& account) {
  return kw::OrderService::wsDecorateOrders(rows, account, kw::OrderService::wsResolveAccountLabel(account),
                                            QStringLiteral("HTX"));
}

// The account's positions as the HTX service lists them.
kw::ValueList positionRows(const QString& account, int count) {
  kw::ValueList rows;
  for (int i = 0; i < count; ++i) rows.push_back(kw::htx::mapFuturesPosition(parsed(positionRecord(i)), true));
  return decorated(rows, account);
}

// The order service and the HTX service in the registry, as start-up
// installs them; any REST call the handler starts goes to the imitation.
struct HtxRegistry {
  kw::test::HtxImitation htx;
  kw::OrderService* orders = nullptr;

  explicit HtxRegistry(int accounts) {
    kw::bench::ensureApplication();
    kw::setDiagnosticSink([](const QString&) {});
    kw::bench::putOrderTransport();
    for (const auto& [name, value] : htx.endpointEnvironment()) qputenv(name, value);
    auto& registry = kw::ServiceRegistry::instance();
    registry.put(std::make_unique<kw::ConfigService>());
    registry.put(std::make_unique<kw::HtxService>());
    kw::TradePlatformRouter::install(kw::HtxService::platformRegistration());
    kw::installTradePlatformBindings();
    kw::ValueList list;
    for (int id = 1; id <= accounts; ++id) {
      list.push_back(kw::Value::object({{QStringLiteral("id"), id},
                                        {QStringLiteral("platform"), QStringLiteral("HTX")},
                                        {QStringLiteral("name"), QStringLiteral("bench%1").arg(id)},
                                        {QStringLiteral("apiKey"), QStringLiteral("bench-key")},
                                        {QStringLiteral("apiSecret"), QStringLiteral("bench-secret")}}));
    }
    kw::AppConstants::apiAccount().assign(list);
    orders = &registry.put(std::make_unique<kw::OrderService>());
  }
  ~HtxRegistry() {
    kw::AppConstants::apiAccount().clear();
    kw::ServiceRegistry::instance().reset();
    kw::UtilityServiceBridge::reset();
    kw::setDiagnosticSink({});
  }
};

QByteArray orderPush(int order, int filled, qint64 at) {
  return kw::gzip(R"({"op":"notify","topic":"orders_cross.)" + contractOf(order % kPositions).toLower() +
                  R"(","ts":)" + QByteArray::number(at) + R"(,"uid":"1","data":[)" + orderRecord(order, filled, at) +
                  "]}");
}

void BM_HtxSwapOrderPushToList(benchmark::State& state) {
  HtxRegistry rig(1);
  kw::OrderService& orders = *rig.orders;
  kw::ValueList open;
  for (int i = 0; i < kOpenOrders; ++i)
    open.push_back(kw::htx::mapFuturesOrder(parsed(orderRecord(i, 0, 1700000000000LL))));
  orders.replaceByAccount(orders.futuresOpenOrders, kAccount, decorated(open, kAccount));
  orders.replaceByAccount(orders.futuresPositions, kAccount, positionRows(kAccount, kPositions));

  kw::bench::push::UserStreamPeerThread peer;
  const QUrl url = peer.start();
  kw::WebSocketService& ws = kw::ServiceRegistry::instance().find<kw::WebSocketService>();
  kw::Lifetime lifetime;
  const QString key = QStringLiteral("htx-swap-user-bench");
  const auto fail = [&](const char* why) {
    lifetime.release();
    peer.stop();
    state.SkipWithError(why);
  };
  if (!kw::bench::push::connectToPeer(ws, key, url)) return fail("no loopback connection");
  ws.stream(key)->listen(
      [&](const kw::WebSocketFrame& frame) { orders.ingestUserWsEvent(kAccount, frame, true, QStringLiteral("HTX")); },
      lifetime);
  qint64 notified = 0;
  orders.futuresOpenOrders.changes([&](const std::vector<kw::Value>&) { ++notified; }, lifetime);

  QWebSocket bare;
  qint64 bareReceived = 0;
  QObject::connect(&bare, &QWebSocket::binaryMessageReceived, [&](const QByteArray&) { ++bareReceived; });
  bare.open(url);
  if (!pumpUntil([&] { return bare.state() == QAbstractSocket::ConnectedState; }, 10'000))
    return fail("no bare connection");
  const int serviceConnection = 0;
  const int bareConnection = 1;

  std::vector<double> service, direct;
  int step = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const qint64 at = 1700000001000LL + step;
    const QByteArray frame = orderPush(step % kOpenOrders, step / kOpenOrders + 1, at);
    ++step;
    state.ResumeTiming();
    qint64 target = notified + 1;
    qint64 sentAt = steadyNs();
    peer.sendBinary(frame, serviceConnection);
    if (!pumpUntil([&] { return notified >= target; }, 10'000)) return fail("push lost");
    service.push_back((steadyNs() - sentAt) / 1000.0);

    target = bareReceived + 1;
    sentAt = steadyNs();
    peer.sendBinary(frame, bareConnection);
    if (!pumpUntil([&] { return bareReceived >= target; }, 10'000)) return fail("frame lost");
    direct.push_back((steadyNs() - sentAt) / 1000.0);
  }
  const bool kept = orders.futuresOpenOrders.size() == static_cast<size_t>(kOpenOrders);
  lifetime.release();
  peer.stop();
  if (!kept) {
    state.SkipWithError("the open orders changed in number");
    return;
  }
  state.counters["p50_us"] = percentile(service, 0.50);
  state.counters["p99_us"] = percentile(service, 0.99);
  state.counters["bare_p50_us"] = percentile(direct, 0.50);
  state.counters["bare_p99_us"] = percentile(direct, 0.99);
}
BENCHMARK(BM_HtxSwapOrderPushToList)->Iterations(500)->Unit(benchmark::kMicrosecond);

constexpr int kTickAccounts = 10;
constexpr int kTickPositions = 20;
constexpr int kTickPlainOrders = 100;

// The account's TP/SL open-orders answer ("swap_cross_tpsl_openorders"):
// a take-profit and a stop-loss on each position.
QByteArray tpSlAnswer(int account) {
  QByteArray text = R"({"status":"ok","data":{"orders":[)";
  for (int i = 0; i < kTickPositions; ++i) {
    for (const bool tp : {true, false}) {
      if (text.back() != '[') text += ',';
      const QByteArray id = QByteArray::number(795713650661638144LL + account * 1000 + i * 2 + (tp ? 0 : 1));
      text += R"({"symbol":"S)" + QByteArray::number(i) + R"(","contract_code":")" + contractOf(i) +
              R"(","margin_mode":"cross","margin_account":"USDT","volume":10,"order_type":1,"tpsl_order_type":")" +
              (tp ? QByteArray("tp") : QByteArray("sl")) + R"(","direction":"sell","order_id":)" + id +
              R"(,"order_id_str":")" + id + R"(","order_source":"api","trigger_type":")" +
              (tp ? QByteArray("ge") : QByteArray("le")) + R"(","trigger_price":)" +
              (tp ? QByteArray("120") : QByteArray("90")) +
              R"(,"order_price":0,"created_at":1700000000000,"order_price_type":"optimal_5","status":2,)"
              R"("source_order_id":null,"relation_tpsl_order_id":"-1"})";
    }
  }
  return text + R"(],"total_page":1,"current_page":1,"total_size":)" + QByteArray::number(kTickPositions * 2) +
         R"(},"ts":1700000000100})";
}

void BM_HtxTpSlPollTickTenAccounts(benchmark::State& state) {
  HtxRegistry rig(kTickAccounts);
  kw::OrderService& orders = *rig.orders;
  std::vector<QString> accounts;
  std::vector<QByteArray> answers;
  for (int a = 1; a <= kTickAccounts; ++a) {
    const QString account = QStringLiteral("id:%1").arg(a);
    accounts.push_back(account);
    answers.push_back(tpSlAnswer(a));
    kw::ValueList open;
    for (int i = 0; i < kTickPlainOrders; ++i)
      open.push_back(kw::htx::mapFuturesOrder(parsed(orderRecord(i, 0, 1700000000000LL))));
    orders.replaceByAccount(orders.futuresOpenOrders, account, decorated(open, account));
    orders.replaceByAccount(orders.futuresPositions, account, positionRows(account, kTickPositions));
  }
  for (auto _ : state) {
    for (size_t a = 0; a < accounts.size(); ++a) {
      const QString& account = accounts[a];
      // The tick's read of the account's held positions.
      bool held = false;
      for (const kw::Value& row : orders.futuresPositions.items()) {
        if (row.get(QStringLiteral("accountKey")).toString() != account) continue;
        held = held || kw::htx::toDouble(row.get(QStringLiteral("qty"))) > 0;
      }
      if (!held) continue;
      // The answer as the signed request gives it back, then its rows.
      const kw::Value answer = parsed(answers[a]);
      kw::ValueList rows;
      QSet<QString> seen;
      for (const kw::Value& record : kw::htx::extractList(answer, {"orders", "tpsl_orders", "list", "data", "rows"}))
        kw::htx::mergeOrderById(rows, seen, kw::htx::mapFuturesOrder(record, {.algo = true, .isTpSl = true}));
      kw::HtxService::replaceHtxTpSlOpenOrders(account, decorated(rows, account));
    }
  }
  const size_t expected = size_t(kTickAccounts) * (kTickPlainOrders + kTickPositions * 2);
  if (orders.futuresOpenOrders.size() != expected) {
    state.SkipWithError("the TP/SL orders were not all listed");
    return;
  }
  state.SetItemsProcessed(state.iterations() * kTickAccounts);
}
BENCHMARK(BM_HtxTpSlPollTickTenAccounts)->Unit(benchmark::kMicrosecond);

}  // namespace
