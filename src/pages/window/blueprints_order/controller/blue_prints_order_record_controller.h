#pragma once

#include "blueprint_app/models/blueprint_trade_mount.h"
#include "foundation/observable.h"
#include "foundation/scheduler.h"
#include "foundation/service_registry.h"
#include "foundation/value.h"
#include "pages/window/blueprints_order/controller/blue_prints_order_trade_record.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>

#include <optional>
#include <vector>

namespace kw {

namespace detail {

// One stored order, read from its row and its raw exchange payload. The
// payload is decoded once; the row keeps the few things pairing reads of it.
struct BlueprintLiveOrderRow {
  QString symbol;     // upper case
  QString direction;  // "BUY", "SELL", or the upper-cased side
  QString orderType;
  double quantity = 0;  // executed quantity, 0 when none is known
  double price = 0;     // fill price, 0 when none is known
  QString status;
  qint64 timeMs = 0;
  // The payload reports an executed quantity of its own.
  bool reportsExecution = false;
  // The payload marks the order reduce-only or close-all.
  bool closesPosition = false;
  // The payload's quote amount, 0 when it has none.
  double quoteAmount = 0;

  bool isCloseOrder() const;
  bool isCancelOrder() const;
  // Whether the status reports a fill (filled, partly filled, done, a trade).
  bool statusShowsFill() const;
  bool canAffectTradeRecord() const;
};

}  // namespace detail

// The live order records of one trade mount: every kReloadIntervalMs it
// reads the mount's stored orders, merges the rows of one exchange order,
// and pairs opening and closing orders into trades, newest first.
//
// A row counts by what was executed: quantity and price come from the
// payload's executed quantity and average fill price, the row's own columns
// only when the payload has none, and an order whose status shows no fill
// and whose payload reports no execution opens and closes nothing. A "BUY"
// close closes only "SELL" records and a "SELL" close only "BUY" ones.
class BluePrintsOrderRecordController : public Service {
 public:
  static constexpr qint64 kReloadIntervalMs = 3000;
  static constexpr int kRowLimit = 1000;
  static inline const QString kTagPrefix = QStringLiteral("blueprints_order_");
  // Shown as it stands when the database is missing.
  static inline const QString kNoDatabaseText = QStringLiteral("数据库服务未注册");

  explicit BluePrintsOrderRecordController(QString mountId);
  ~BluePrintsOrderRecordController() override;

  const QString& mountId() const { return mountId_; }
  ObservableValue<bool>& isLoading() { return isLoading_; }
  ObservableValue<QString>& errorMessage() { return errorMessage_; }
  ObservableValue<std::optional<BlueprintTradeMount>>& mount() { return mount_; }
  ObservableValue<std::vector<BluePrintsOrderTradeRecord>>& records() { return records_; }

  // Loads at once, then every kReloadIntervalMs without the loading mark.
  void onInit() override;
  void onClose() override;

  // Nothing while another reload runs or for a blank mount id.
  QCoro::Task<void> reload(bool showLoading = true);

  BluePrintsOrderSummary summary() const { return summaryOf(records_.current()); }
  // The mount's blueprint name and symbol joined by " · ", or the
  // translated "blueprint_order_records" without a mount.
  QString displayTitle() const;

  // ---- Pairing (pure) -------------------------------------------------------
  static std::vector<BluePrintsOrderTradeRecord> buildTradeRecords(const ValueList& rows);
  static BluePrintsOrderSummary summaryOf(const std::vector<BluePrintsOrderTradeRecord>& records);
  // Rows without an exchange order id as they come, then one merged row per
  // symbol and exchange order id.
  static ValueList dedupeRawOrderRows(const ValueList& rows);
  static Value mergeDuplicateRawOrderRows(const ValueList& group);
  static int rawOrderRowScore(const Value& row);
  static detail::BlueprintLiveOrderRow toLiveOrderRow(const Value& row);
  static QString normalizeDirection(const QString& text);
  // The value of the first key of a map (keys compared without "_" and in
  // lower case), even a null one, before any nested value is searched; null
  // from depth 5 on.
  static Value findFirstValue(const Value& value, const QSet<QString>& keys, int depth = 0);
  static Value decodeJsonMap(const Value& value);

 private:
  static std::optional<BlueprintTradeMount> resolveMount(const QString& mountId);
  static BluePrintsOrderTradeRecord openRecordFromOrder(const detail::BlueprintLiveOrderRow& order);
  static double resolveOpenAmount(const detail::BlueprintLiveOrderRow& order);
  static void applyCloseOrder(std::vector<size_t>& openIndexes, const detail::BlueprintLiveOrderRow& close,
                              std::vector<BluePrintsOrderTradeRecord>& records);
  static std::vector<size_t> prioritizeOpenIndexesForClose(const QString& closeDirection,
                                                           const std::vector<size_t>& openIndexes,
                                                           const std::vector<BluePrintsOrderTradeRecord>& records);
  static double resolveProfit(const BluePrintsOrderTradeRecord& record, double closePrice, double closedQuantity);

  QString mountId_;
  ObservableValue<bool> isLoading_{false};
  ObservableValue<QString> errorMessage_;
  ObservableValue<std::optional<BlueprintTradeMount>> mount_;
  ObservableValue<std::vector<BluePrintsOrderTradeRecord>> records_;
  TimerHandle reloadTimer_;
  bool reloading_ = false;
  Lifetime lifetime_;
};

}  // namespace kw
