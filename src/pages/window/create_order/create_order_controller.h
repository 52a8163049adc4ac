#pragma once

#include "common/models/order_models.h"
#include "foundation/observable.h"
#include "foundation/scheduler.h"
#include "foundation/service_registry.h"
#include "foundation/value.h"
#include "kit/widgets/fields/input_text_controller.h"
#include "trading/trade_lines/symbol_precision.h"

#include <QCoro/QCoroTask>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kw {

class DialogRoute;
struct SymbolModel;

// The state and logic of one order window: the symbol, assets and market it
// was opened for, the user's selections and inputs, the symbol's live trade
// prices, the current account's usable balance and trading rules, the values
// derived from them, and the futures and spot submissions. One controller per
// window, registered under kTagPrefix + the window id for as long as the
// window's page lives. Everything runs on the UI event loop.
//
// Its members are spread over files by theme: create_order_controller.cpp
// (arguments, life cycle, trade prices, spot context, inputs),
// _account.cpp (account, balance, symbol rules, disable reasons),
// _choices.cpp (order types, time in force, units, percent, derived values,
// lever dialog, formatting), _futures_submit.cpp, _spot_submit.cpp and
// _progress.cpp (progress dialog, window binding and closing).
class CreateOrderController : public Service {
 public:
  static inline const QString kTagPrefix = QStringLiteral("create_order_window_");
  // The id under which the window's page rebuilds its content.
  static inline const QString kUpdateId = QStringLiteral("createOrder");
  static constexpr qint64 kProgressDialogDelayMs = 120;

  // The input that last drove the quantity.
  enum class SpotEditSource { none, quantity, percent };

  CreateOrderController();
  ~CreateOrderController() override;

  // --- Window arguments (setOrderData).
  ObservableValue<QString>& symbol() { return symbol_; }
  ObservableValue<QString>& prefix() { return prefix_; }
  ObservableValue<QString>& suffix() { return suffix_; }
  ObservableValue<QString>& type() { return type_; }
  ObservableValue<std::optional<QString>>& mode() { return mode_; }
  ObservableValue<double>& currentPrice() { return currentPrice_; }

  // --- Selections and inputs.
  ObservableValue<std::optional<QString>>& orderType() { return orderType_; }
  ObservableValue<std::optional<QString>>& timeInForce() { return timeInForce_; }
  ObservableValue<int>& side() { return side_; }
  ObservableValue<QString>& quantityUnit() { return quantityUnit_; }
  ObservableValue<double>& quantityPercent() { return quantityPercent_; }
  ObservableValue<bool>& quantitySliderActive() { return quantitySliderActive_; }
  ObservableValue<bool>& leverSliderActive() { return leverSliderActive_; }
  ObservableValue<qint64>& tempLever() { return tempLever_; }
  ObservableValue<bool>& leverSubmitting() { return leverSubmitting_; }
  ObservableValue<QString>& triggerPriceType() { return triggerPriceType_; }
  ObservableValue<QString>& spotProfitUnitMode() { return spotProfitUnitMode_; }
  ObservableValue<QString>& spotStopLossUnitMode() { return spotStopLossUnitMode_; }
  ObservableValue<bool>& tpSlEnabled() { return tpSlEnabled_; }
  InputTextController& priceInput() { return *priceInput_; }
  InputTextController& quantityInput() { return *quantityInput_; }
  InputTextController& triggerPriceInput() { return *triggerPriceInput_; }
  InputTextController& takeProfitInput() { return *takeProfitInput_; }
  InputTextController& stopLossInput() { return *stopLossInput_; }
  InputTextController& leverInput() { return *leverInput_; }
  ObservableValue<QPointF>& dialogOffset() { return dialogOffset_; }

  // --- Market and balance values.
  ObservableValue<std::optional<double>>& latestBuyPrice() { return latestBuyPrice_; }
  ObservableValue<std::optional<double>>& latestSellPrice() { return latestSellPrice_; }
  ObservableValue<std::optional<double>>& availableBalance() { return availableBalance_; }
  ObservableValue<std::optional<double>>& maxOpenLong() { return maxOpenLong_; }
  ObservableValue<std::optional<double>>& maxOpenShort() { return maxOpenShort_; }
  ObservableValue<std::optional<double>>& buyQuantity() { return buyQuantity_; }
  ObservableValue<std::optional<double>>& sellQuantity() { return sellQuantity_; }
  ObservableValue<double>& quantity() { return quantity_; }
  ObservableValue<bool>& hasQuantity() { return hasQuantity_; }

  // True from the first step of a submission to its end: every further
  // submission is refused and the form's order controls are disabled.
  ObservableValue<bool>& submitting() { return submitting_; }
  // The page rebuilds its content on kUpdateId.
  Signal<QString>& updates() { return updates_; }

  SpotEditSource spotEditSource() const { return spotEditSource_; }

  // --- Set by the window's page.
  void setOrderData(std::optional<double> currentPrice, std::optional<QString> mode, QString prefix, QString suffix,
                    QString symbol, QString type);
  void resetDialogOffset();
  void bindManagedWindowId(const QString& id);
  const QString& managedWindowId() const { return managedWindowId_; }
  void setWindowContext(QWidget* context) { windowContext_ = context; }
  QWidget* windowContext() const { return windowContext_.data(); }
  using CloseWindowCallback = std::function<QCoro::Task<void>()>;
  void setCloseWindowCallback(CloseWindowCallback callback) { closeWindowCallback_ = std::move(callback); }

  // Life cycle: onInit when registered, onReady after the first frame,
  // onClose when the window's page goes away.
  void onInit() override;
  void onReady();
  void onClose() override;
  void initData();

  // --- Trade prices and reference prices.
  void bindAggTradeStream();
  // The symbol's reference price for an order of the side (0 buy, 1 sell;
  // none: the form's side, for futures the last direction used): the
  // latest trade of that side, else of the other side, else the opening
  // price; 0 when none is known.
  double resolveEffectivePrice(std::optional<int> side = std::nullopt) const;
  double resolveSpotDefaultPriceForSide() const;
  bool shouldAutoFillSpotPriceField() const;
  void syncSpotDefaultPriceField(bool force = false);
  void setSpotPriceInput(double price);
  // Trades refill the auto-filled limit price at most once a frame.
  static constexpr qint64 kSpotPriceFillFrameMs = 16;
  void scheduleSpotDefaultPriceFill();
  QString spotContextKey() const;
  void syncSpotContext();
  bool isSpotOrder() const;
  bool isSpotBuy() const;
  // The first signed decimal number in the text, commas removed.
  static std::optional<double> parseNumeric(const QString& text);

  // --- Current account, balance, symbol rules, disable reasons.
  std::optional<Value> resolveCurrentLoginAccount() const;
  std::optional<QString> resolveCurrentLoginAccountKey() const;
  QString resolveCurrentAccountPlatform() const;
  // An account record's "platform" as text, trimmed; "" when missing.
  static QString accountPlatform(const Value& account);
  QString resolvePreferredBalanceAsset() const;
  void syncAccountBalance();
  QCoro::Task<void> syncPlatformSpecificTradableBalance(Value account);
  static std::optional<double> resolveBalanceFromList(const Value& raw, const QString& preferredAsset, bool strict);
  QString resolveOkxSpotInstId() const;
  void prewarmOrderContext();
  QString resolveSymbolPairForValidation() const;
  // The futures modes to try; the last entry, none, accepts any mode.
  std::vector<std::optional<QString>> resolveModeCandidatesForValidation() const;
  static QString normalizeModeLookupValue(const QString& value);
  bool matchesFuturesModeCandidates(const SymbolModel& row) const;
  std::optional<Value> resolveSymbolMetaForPlatform(const QString& platform, const QString& pair) const;
  std::optional<Value> resolveSymbolMetaFromActiveMarketData(const QString& platform, const QString& pair) const;
  std::optional<Value> resolveSpotSymbolMetaForPlatform(const QString& platform, const QString& pair) const;
  // The decimals of the symbol's tick and lot step, from its catalog row for
  // the current account's exchange (else the exchange the market shows).
  SymbolPrecision resolveSymbolPrecision() const;
  static std::optional<qint64> resolveSymbolMaxLever(const QString& platform, const Value& row);
  // Account key -> the reasons joined with "；"; accounts without one are absent.
  Value resolveAccountDisableReasonMap(const std::vector<Value>& accounts) const;
  std::optional<QString> resolveCurrentAccountDisableReason() const;
  bool canSubmitSpotOrder() const;

  // --- Order types, time in force, TP/SL offer.
  std::vector<Value> resolveOrderTypeOptions() const;
  void setOrderType(const std::optional<QString>& value);
  QStringList resolveTimeInForceOptions() const;
  void syncOrderTypeSelection();
  void syncTimeInForceSelection();
  void syncTpSlAvailability();
  bool shouldShowTpSlCheckbox() const;
  bool shouldShowSpotTpSlInputsSection() const;
  bool isSpotStopLossOrderType() const;
  bool isStopLossOrderTypeSelected() const;
  bool shouldHideSpotTpSlOption() const;
  bool hideSpotTpSlCheckboxByOrderType() const;
  bool isCurrentAccountHtx() const;
  bool isCurrentAccountOkx() const;
  bool isLimitLikeOrderType() const;

  // --- Quantity, percent and derived values.
  QString quantityUnitLabel() const;
  QString spotQuantityDefaultUnit() const;
  bool isSpotNotionalInputMode() const;
  QString spotQuantityMainLabel() const;  // translated
  void setQuantityUnitMode(const QString& unit);
  void onQuantityPercentChanged(double percent);
  void syncSpotQuantityUnitMode();
  void syncQuantityPercentFromInput(double quantity);
  void setQuantityInput(double quantity);
  double calcQuantityByPercent(double percent) const;
  std::optional<double> notionalToQuantity(const QString& unit, double notional, double price) const;
  std::optional<double> unitToBaseQuantity(const QString& unit, double value, double price) const;
  std::optional<double> toDisplayOpenQuantity(std::optional<double> quantity) const;
  void recalculateDerived(bool syncQuantityFromPercent = true);
  double resolveOrderPrice() const;
  double resolveLever() const;
  double resolveSpotMaxTradableBaseQuantity() const;
  double resolveSpotTradableDisplayQuantity() const;
  QString resolveSpotTradableDisplayAsset() const;
  double resolveSpotEstimatedFee() const;
  QString spotEstimatedFeeRateLabel() const;
  double resolveSpotFeeRate() const;

  // --- Spot TP/SL units and the trigger-price source.
  void setSpotProfitUnitMode(const QString& unit);
  void setSpotStopLossUnitMode(const QString& unit);
  QString spotProfitUnitLabel() const;
  QString spotStopLossUnitLabel() const;
  static bool isSpotTpSlPercentUnit(const QString& unit);
  void syncSpotTpSlUnitMode();
  QString normalizeSpotTpSlUnit(const QString& unit) const;
  void setTriggerPriceType(const QString& value);

  // --- Lever dialog.
  void initLeverDialog();
  void updateTempLever(qint64 lever);
  void syncTempLeverFromInput(const QString& text);
  // False while one runs or when the exchange refused the lever; the stored
  // lever changes only on true. An error of the preparation or of storing
  // reaches the caller.
  QCoro::Task<bool> confirmLeverDialog(QWidget* context);

  // --- Formatting.
  static QString formatValue(std::optional<double> value, int precision = 6, const QString& emptyText = QStringLiteral("--"));
  // A shown figure: grouped, at `decimals` when the symbol's tick or step
  // gives them, else formatValue's 6 decimals without trailing zeros.
  static QString formatValueWithUnit(std::optional<double> value, const QString& unit,
                                     std::optional<int> decimals = {});
  // A balance: in the base asset at the lot step, in a dollar asset in cents
  // (as the positions' balance), else as formatValueWithUnit.
  static QString formatBalanceWithUnit(std::optional<double> value, const QString& asset, const QString& baseAsset,
                                       const SymbolPrecision& precision);

  // --- Futures submission.
  QCoro::Task<void> submitFuturesOrder(int direction);
  void rememberFuturesSubmitDirection(int direction);
  int lastFuturesSubmitDirection() const { return lastFuturesSubmitDirection_; }
  void submitCurrentOrderByKeyboard();
  OrderTypeKind resolveOrderTypeKind() const;
  std::optional<QString> resolveFuturesQuantityValidationMessage(OrderTypeKind kind, const QString& platform,
                                                                 const QString& unit, const std::optional<Value>& symbolMeta,
                                                                 double quantity, double price) const;
  static QString extractFieldFromResultRaw(const Value& raw, const QStringList& keys, const QString& fallback = {});
  QCoro::Task<bool> prepareExchangeLeverageForManualOrder(QWidget* context, qint64 leverage);
  qint64 resolveTempLeverForSubmit() const;

  // --- Spot submission.
  QCoro::Task<void> submitSpotOrder(int side);
  // Minimum and maximum quantity (base asset), minimum and maximum notional
  // (quote asset); a bound that is absent or not above 0 is none.
  struct SpotQuantityBounds {
    std::optional<double> minQty, maxQty, minNotional, maxNotional;
    bool operator==(const SpotQuantityBounds&) const = default;
  };
  static SpotQuantityBounds resolveSpotQuantityBoundsForValidation(OrderTypeKind kind, const std::optional<Value>& symbolMeta);
  static Value toStringDynamicMap(const Value& value);
  static std::optional<double> resolveSpotTpSlTriggerPrice(bool isTakeProfit, int side, const QString& text,
                                                           const QString& unit, double referencePrice);

  // --- Progress dialog, window binding, closing.
  void showOrderProgressDialog();
  void pushOrderProgressDialog(QWidget* context);
  QCoro::Task<void> hideOrderProgressDialog(bool useNavigator = true);
  void clearOrderDialogState();
  void ensureOrderWindowBinding();
  QCoro::Task<void> closeOrderWindow();
  bool progressDialogVisible() const { return progressDialogVisible_; }
  bool progressDialogPending() const { return progressDialogPending_; }
  bool closingWindow() const { return closingWindow_; }

 private:
  void attachInputListeners();
  void onPriceInputChanged();
  void onQuantityInputChanged();
  void emitUpdate() { updates_.emit(kUpdateId); }

  // Window arguments.
  ObservableValue<QString> symbol_{QString()};
  ObservableValue<QString> prefix_{QString()};
  ObservableValue<QString> suffix_{QString()};
  ObservableValue<QString> type_{QStringLiteral("Spot")};
  ObservableValue<std::optional<QString>> mode_{std::nullopt};
  ObservableValue<double> currentPrice_{0.0};

  // Selections and inputs.
  ObservableValue<std::optional<QString>> orderType_{std::nullopt};
  ObservableValue<std::optional<QString>> timeInForce_{std::nullopt};
  ObservableValue<int> side_{0};
  ObservableValue<QString> quantityUnit_{QStringLiteral("suffix")};
  ObservableValue<double> quantityPercent_{0.0};
  ObservableValue<bool> quantitySliderActive_{false};
  ObservableValue<bool> leverSliderActive_{false};
  ObservableValue<qint64> tempLever_{1};
  ObservableValue<bool> leverSubmitting_{false};
  ObservableValue<QString> triggerPriceType_{QStringLiteral("latest")};
  ObservableValue<QString> spotProfitUnitMode_{QString()};
  ObservableValue<QString> spotStopLossUnitMode_{QString()};
  ObservableValue<bool> tpSlEnabled_{false};
  std::unique_ptr<InputTextController> priceInput_;
  std::unique_ptr<InputTextController> quantityInput_;
  std::unique_ptr<InputTextController> triggerPriceInput_;
  std::unique_ptr<InputTextController> takeProfitInput_;
  std::unique_ptr<InputTextController> stopLossInput_;
  std::unique_ptr<InputTextController> leverInput_;
  ObservableValue<QPointF> dialogOffset_{QPointF()};

  // Market and balance values.
  ObservableValue<std::optional<double>> latestBuyPrice_{std::nullopt};
  ObservableValue<std::optional<double>> latestSellPrice_{std::nullopt};
  ObservableValue<std::optional<double>> availableBalance_{std::nullopt};
  ObservableValue<std::optional<double>> maxOpenLong_{std::nullopt};
  ObservableValue<std::optional<double>> maxOpenShort_{std::nullopt};
  ObservableValue<std::optional<double>> buyQuantity_{std::nullopt};
  ObservableValue<std::optional<double>> sellQuantity_{std::nullopt};
  ObservableValue<double> quantity_{0.0};
  ObservableValue<bool> hasQuantity_{false};
  ObservableValue<bool> submitting_{false};
  Signal<QString> updates_;

  // Internal state.
  SpotEditSource spotEditSource_ = SpotEditSource::none;
  QString lastSpotContextKey_;
  QString spotDefaultUnit_;
  QString lastAutoFilledSpotPrice_;
  // resolveSymbolPrecision's last answer and what it was for: the tags ask
  // once a frame.
  struct PrecisionMemo {
    QString key;
    SymbolPrecision precision;
  };
  mutable PrecisionMemo precisionMemo_;
  // The texts the input listeners last saw: a caret move alone is no edit.
  QString lastPriceText_;
  QString lastQuantityText_;
  bool applyingPriceText_ = false;
  bool applyingQuantityText_ = false;
  bool applyingPercentQuantity_ = false;
  qint64 balanceRequestSeq_ = 0;
  QString tradeSymbol_;  // the symbol the trade listener follows
  // The opening price seeds both latest prices; a side counts as traded
  // only once a later price reached it, so a stale seed never outranks a
  // fresh trade of the other side.
  bool spotPriceFillPending_ = false;
  TimerHandle spotPriceFillTimer_;
  bool seedingLatestPrices_ = false;
  bool buyTraded_ = false;
  bool sellTraded_ = false;
  Lifetime tradedMarks_;
  Lifetime tradeSubscription_;
  QString managedWindowId_;
  QPointer<QWidget> windowContext_;
  CloseWindowCallback closeWindowCallback_;
  int lastFuturesSubmitDirection_ = 0;

  // Progress dialog and closing.
  bool progressDialogVisible_ = false;
  bool progressDialogPending_ = false;
  bool closingWindow_ = false;
  QPointer<DialogRoute> progressDialogRoute_;
  TimerHandle progressDialogTimer_;
  qint64 progressDialogSeq_ = 0;

  // The reactions of onInit and the input listeners; released by onClose.
  Lifetime reactions_;
  // Coroutines and deferred callbacks check its guard after every wait.
  Lifetime lifetime_;

  // Submission helpers shared by the futures and the spot order.
  void showSubmitWarning(const QString& message) const;
  // Hides the progress dialog, plays the error cue and shows the message
  // (plain text) under "order_failed".
  QCoro::Task<void> reportSubmitFailure(QString message);
  // The limit price for limit-priced kinds, else the reference price of
  // the order's side.
  double resolveSubmitOrderPrice(OrderTypeKind kind, int side) const;
  // The warning key when a trigger price cannot be used against the current
  // price; none when it can.
  static std::optional<QString> checkTriggerPrice(double trigger, double effective);
  static QString resolveAlgoOrderType(OrderTypeKind kind, OrderSide side, double trigger, double effective);
  // "dataSource", "orderTypeKey" and "triggerPriceType": how every entry's
  // extra map begins.
  Value buildSubmitExtraHead() const;
  // The limit price of limit-priced kinds and the trigger price of trigger
  // kinds as typed; the warning for the first one missing or not above 0.
  struct SubmitPrices {
    std::optional<double> limit, trigger;
    std::optional<QString> problem;
  };
  SubmitPrices readSubmitPrices(OrderTypeKind kind, const QString& missingPrice, const QString& missingTrigger) const;
  // The logged-in account's key; none, with the warning shown, without one.
  std::optional<QString> resolveSubmitAccountKey() const;
  // The current account's reason not to trade the symbol, when not blank.
  std::optional<QString> resolveSubmitDisableReason() const;
  // The warning for a blank symbol, else for no order type; none when both are set.
  std::optional<QString> checkSubmitSymbolAndType() const;
  // The quantity the slider or the listener parsed, else the typed text's number; 0 when none.
  double resolveSubmitQuantity() const;
};

}  // namespace kw
