#pragma once

#include "common/services/order/order_models.h"
#include "common/services/order/order_platform_adapter.h"
#include "foundation/observable.h"
#include "foundation/service_registry.h"
#include "foundation/value.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace kw {

// The one holder of every account's orders and positions and the one road by
// which an order reaches an exchange: it checks and normalises a request,
// hands it to the adapter registered for the exchange and market, and
// announces list changes on its runtime event stream.
class OrderService : public Service {
 public:
  using AdapterPtr = std::shared_ptr<OrderPlatformAdapter>;

  static OrderService& to() { return find<OrderService>(); }

  void onInit() override;

  // Files the adapter under its trimmed upper-cased platform and the market;
  // a later one for the same key and market replaces the earlier.
  void registerAdapter(AdapterPtr adapter, OrderMarketType marketType);
  // The adapter of the platform for exactly that market; none otherwise.
  // A spot order never reaches a futures adapter.
  AdapterPtr adapterOf(const QString& platform, OrderMarketType marketType) const;
  // "Binance futures", "Binance spot", ... in registration order.
  std::vector<QString> adapterNames() const;
  static QString normalizePlatformKey(const QString& platform) { return platform.trimmed().toUpper(); }

  // The order road. Never throws: every outcome is an OrderResult whose
  // requestId holds the failure code on failure.
  QCoro::Task<OrderResult> submitOrderByAccountKey(QString accountKey, OrderRequest request);
  QCoro::Task<OrderResult> submitOrder(OrderAccount account, OrderRequest request);

  // The adapter's order connection key, or none without an adapter.
  QCoro::Task<std::optional<QString>> warmupOrderWs(OrderAccount account, OrderMarketType marketType);
  QCoro::Task<void> preloadOrderContext(OrderAccount account, std::optional<double> leverage,
                                        OrderMarketType marketType, QString symbol);
  // The list refresh comes with the order lists; until then it says so and
  // changes nothing.
  QCoro::Task<void> refreshOrdersForAccount(OrderAccount account, bool futures);

  BroadcastStream<OrderServiceRuntimeEvent>& runtimeEventStream() { return runtimeEvents_; }
  // Copies the payload, fills "platform", "accountKey" and "marketType" where
  // absent, adds the placing strategy's mount id, and publishes it stamped
  // with the current time. A closed stream drops it.
  void emitRuntimeEvent(const QString& accountKey, OrderServiceRuntimeEventKind kind, OrderMarketType marketType,
                        const Value& payload, const QString& platform);
  // Notes every identity of a request (and of its result) placed by a
  // strategy mount, under its platform and account.
  void rememberBlueprintOrderAttribution(const OrderAccount& account, const OrderRequest& request,
                                         const OrderResult* result = nullptr);
  // The mount that placed the order a payload names; "" when none.
  QString resolveBlueprintMountIdByPayload(const QString& platform, const QString& accountKey, const Value& payload,
                                           int depth = 0) const;
  size_t attributionCount() const { return blueprintMountIdByOrderRef_.size(); }

  // The order lists, each holding the rows of all accounts, newest first.
  ObservableList<Value> spotOpenOrders;
  ObservableList<Value> spotHistoryOrders;
  ObservableList<Value> spotHistoryTrades;
  ObservableList<Value> futuresPositions;
  ObservableList<Value> futuresOpenOrders;
  ObservableList<Value> futuresHistoryOrders;
  ObservableList<Value> futuresHistoryPositions;

  // The newest price of a symbol and the exchange that quoted it.
  struct PositionPrice {
    double price = 0.0;
    QString exchange;
    bool operator==(const PositionPrice&) const = default;
  };
  // Records the newest price of the upper-cased symbol (an empty symbol or a
  // price not above 0 is ignored) and reprices the futures positions of that
  // exact symbol on the exchange whose candle it is (never HTX rows, whose
  // marks come with their own pushes). The list notifies once per call.
  void updatePositionPrice(const QString& symbol, double price, const QString& exchange);
  std::optional<PositionPrice> positionPrice(const QString& symbol) const;
  // "marginRatio" = maintenance margin (else margin) / (balance + unrealised
  // profit), in place; nothing without a positive balance or margin.
  static void applyEquityMarginRatio(Value& row, const QString& accountKey);

  // Account look-ups over the stored account rows.
  static double resolveAccountBalance(const QString& accountKey);
  static QString resolveAccountLabel(const QString& accountKey);
  static std::optional<QString> resolveCurrentLoginAccountKey();
  // Copies of the list's rows of that account (all rows for an empty key).
  static ValueList currentAccountOrders(const ObservableList<Value>& list, const QString& accountKey);
  static bool hasAccountItems(const ObservableList<Value>& list, const QString& accountKey);

  // Request preparation steps of the road.
  static OrderAccount toOrderAccount(const QString& accountKey, const Value& account);
  static OrderRequest normalizeRequestPlatform(const OrderAccount& account, const OrderRequest& request);
  // Mode texts to try against the futures catalog; the last is none (empty).
  static std::vector<QString> resolveFuturesOrderModeCandidates(const OrderRequest& request);
  OrderRequest prepareFuturesOrderRequest(const OrderRequest& request) const;
  std::optional<Value> resolveFuturesSymbolMetaForOrder(const OrderRequest& request) const;
  static OrderRequest normalizeQuantityUnit(const OrderRequest& request);
  // A failure when the futures quantity breaks the symbol's rules.
  std::optional<OrderResult> validateFuturesOrderRequest(const OrderRequest& request) const;
  static std::optional<Value> findAccount(const QString& accountKey);

 private:
  void registerDefaultAdapters();
  QString attributionKey(const QString& platform, const QString& accountKey, const QString& id) const;
  void forgetEndedOrderAttribution(const QString& platform, const QString& accountKey,
                                   OrderServiceRuntimeEventKind kind, const Value& payload);

  BroadcastStream<OrderServiceRuntimeEvent> runtimeEvents_;
  // platform|accountKey|order identity -> the strategy mount that placed it.
  QHash<QString, QString> blueprintMountIdByOrderRef_;
  QHash<QString, double> lastPriceBySymbol_;
  QHash<QString, PositionPrice> positionPrices_;  // by upper-cased symbol
  // Registry key -> (market -> adapter), both in registration order.
  std::vector<std::pair<QString, std::vector<std::pair<OrderMarketType, AdapterPtr>>>> adapters_;
};

}  // namespace kw
