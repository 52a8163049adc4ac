#pragma once
// The gateway of paper and live steps: contexts and snapshots from the
// settings, accounts, market lists and candles; strategy orders, closes,
// TP/SL and cancels through the order service, each recorded under the
// strategy's client order id. No operation throws: each catches at its edge
// and answers "LIVE_REJECTED".
#include "blueprint_app/services/gateway/blueprint_live_runtime_gateway_services.h"
#include "blueprint_core/services/runtime/gateway/blueprint_runtime_gateway_service.h"
#include "blueprint_core/services/runtime/gateway/runtime_gateway_context_rules.h"
#include "foundation/scheduler.h"

#include <QStringList>

#include <memory>
#include <optional>

namespace kw {

class BlueprintLiveRuntimeGateway final : public runtime::BlueprintRuntimeGatewayService {
 public:
  // The registry view and the process clock by default.
  explicit BlueprintLiveRuntimeGateway(std::shared_ptr<const BlueprintLiveRuntimeGatewayServices> services = {},
                                       const Clock* clock = nullptr);

  runtime::BlueprintRuntimeGatewayContext resolveContext(const Value& metadata, const QString& runtimeMode,
                                                         Value& state) const override;
  QCoro::Task<runtime::BlueprintRuntimeMarketSnapshot> buildMarketSnapshot(
      runtime::BlueprintRuntimeGatewayContext context, runtime::OhlcvRequests requests,
      QStringList symbols) const override;
  QCoro::Task<runtime::BlueprintRuntimeLiveOrderResult> submitLiveOrder(runtime::LiveOrderSubmit request) const override;
  QCoro::Task<runtime::BlueprintRuntimeLiveOrderResult> closeLivePosition(
      runtime::LivePositionClose request) const override;
  QCoro::Task<runtime::BlueprintRuntimeLiveOrderResult> updateLivePositionTpSl(
      runtime::LivePositionTpSl request) const override;
  QCoro::Task<runtime::BlueprintRuntimeLiveOrderResult> cancelAllLiveOrders(
      runtime::LiveOrdersCancelAll request) const override;
  QCoro::Task<runtime::BlueprintRuntimeLiveOrderResult> cancelLiveOrder(
      runtime::LiveOrderCancel request) const override;

  Value buildAccountSnapshot(const runtime::BlueprintRuntimeGatewayContext& context, const QStringList& symbols) const;
  std::optional<double> readCachedPrice(const QString& symbol) const;

  // ---- Client order ids and answers -----------------------------------------
  // Letters and digits of the mount id, lower-cased, the last 8.
  static QString mountTail(const QString& mountId);
  // Jenkins one-at-a-time over the UTF-16 code units, low 30 bits, 0 as 1.
  static quint32 intentHash(const QString& intentId);
  // "zqb_<mount tail>_<hash, base 36, 4 digits at least>_<µs, base 36>";
  // none when the mount tail is empty.
  static std::optional<QString> buildClientOrderId(const QString& intentId, const QString& mountId, qint64 nowUs);
  // "zqb_<tail>_" and the legacy "jv_<tail>_"; none for an empty tail.
  static QStringList clientOrderIdMountPrefixes(const QString& mountId);
  // The first key of `keys` (lower case) with a non-blank text, in a map's
  // own entries before its values, depth first; nothing below depth 6.
  static QString extractTextByKeys(const Value& value, const QStringList& keys, int depth = 0);
  // "orderid", "ordid" and "algoid" at every depth first, "id" last: a
  // socket reply's top-level "id" is its request id, not the order's.
  static QString extractOrderIdFromRaw(const Value& raw);
  static QString encodeOrderRawJson(const Value& raw);
  static Value toStringDynamicMap(const Value& value);

  // ---- Futures symbol metadata ---------------------------------------------------
  static bool isOkxPlatformName(const QString& name);
  static QString resolveQuoteAssetFromSymbol(const QString& symbol);
  static QString resolveBaseAssetFromSymbol(const QString& symbol);
  static QString buildOkxSwapInstId(const QString& symbol);
  // Catalog modes to try, the last none (empty).
  static std::vector<std::optional<QString>> futuresModeCandidates(const std::optional<QString>& contractMode,
                                                                   const QString& symbol);
  static Value mergeOkxFuturesSymbolMeta(const Value& catalogRow, const Value& okxMeta);

  // ---- Positions and cancels ---------------------------------------------------------
  // A close refused because the exchange holds no such position.
  static bool isNoOpenPositionCloseRejection(const Value& raw, const QString& reason);
  // Whether a position's quantity counts contracts: an explicit mark or
  // "qtyUnit" decides; on HTX a row with neither counts contracts from 1 up.
  static bool positionQuantityInContracts(const Value& row, bool isHtx);
  // The mount named on the row itself ("mountId", "blueprintMountId", also
  // inside "extra"); "" when none.
  static QString explicitMountIdOf(const Value& row);
  static QString clientIdOf(const Value& row);

 private:
  runtime::GatewayServiceView view() const;
  QString effectiveOrderPlatform(const runtime::BlueprintRuntimeGatewayContext& context) const;
  std::optional<runtime::BlueprintRuntimeLiveOrderResult> rejectIfAutoTradingDisabled() const;
  struct RecordWrite {
    QString clientOrderId;
    runtime::BlueprintRuntimeGatewayContext context;
    QString intentId;
    QString orderType;
    QString status;
    QString symbol;
    QString side;
    double quantity = 0.0;
    double price = 0.0;
    QString reason;
    QString exchangeOrderId;
    QString requestId;
    Value raw;

    // Takes the order service's answer: "LIVE_ACCEPTED" or "LIVE_REJECTED".
    runtime::BlueprintRuntimeLiveOrderResult settle(const OrderResult& answer, const QString& answerReason);
    // An exception took the answer's place: rejected, no ids, no raw map.
    runtime::BlueprintRuntimeLiveOrderResult fail(const QString& failureReason);
  };
  QCoro::Task<void> persistRecord(RecordWrite record) const;
  QCoro::Task<std::optional<Value>> resolveFuturesSymbolMeta(runtime::BlueprintRuntimeGatewayContext context,
                                                             QString platform, QString symbol) const;
  QCoro::Task<std::optional<Value>> fetchOkxPublicFuturesSymbolMeta(QString symbol) const;
  void clearClosedFuturesPosition(const QString& accountKey, const Value& closed, const QString& symbol) const;
  // Whether the order is the mount's: its explicit mount id, else the
  // stored row of its client order id, else its client-id prefix when no
  // row exists.
  QCoro::Task<bool> orderBelongsToMount(QString mountId, Value row) const;
  QCoro::Task<runtime::BlueprintRuntimeLiveOrderResult> submitLiveOrderUnguarded(runtime::LiveOrderSubmit request) const;
  QCoro::Task<runtime::BlueprintRuntimeLiveOrderResult> closeLivePositionUnguarded(
      runtime::LivePositionClose request) const;
  QCoro::Task<runtime::BlueprintRuntimeLiveOrderResult> updateTpSlUnguarded(runtime::LivePositionTpSl request) const;
  QCoro::Task<runtime::BlueprintRuntimeLiveOrderResult> cancelAllUnguarded(runtime::LiveOrdersCancelAll request,
                                                                            QString& requestId) const;
  QCoro::Task<runtime::BlueprintRuntimeLiveOrderResult> cancelOneUnguarded(runtime::LiveOrderCancel request) const;

  std::shared_ptr<const BlueprintLiveRuntimeGatewayServices> services_;
  const Clock* clock_;
};

}  // namespace kw
