#pragma once

#include "foundation/observable.h"
#include "foundation/scheduler.h"
#include "foundation/value.h"
#include "kit/widgets/buttons/app_checkbox.h"
#include "kit/widgets/fields/input_widget.h"
#include "kit/widgets/fields/quantity_slider_bar.h"
#include "kit/widgets/fields/select_widget.h"
#include "kit/widgets/kit_widget.h"
#include "kit/widgets/text_widget.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QHBoxLayout;
class QVBoxLayout;

namespace kw {

class AppCheckbox;
class AppSwitchMulti;
class ButtonWidget;
class CreateOrderController;
class FuturesPriceTags;
class InputTextController;
class QuantitySliderBar;
class SelectWidget;
class TextWidget;

// The order form in the body of the order window: the futures section (margin
// mode and lever, the rows of the order type, the buy and sell tags and what
// can be opened) or the spot section (buy and sell tabs, the rows, the order
// button and the balance). It keeps no order state: every control shows and
// writes the window's controller. What the controls show is brought up to
// date at most once a frame; the rows are rebuilt when the order type, the
// TP/SL switch or the side changes them.
class CreateOrderForm : public KitWidget {
  Q_OBJECT
 public:
  static constexpr int kPadding = 15;
  static constexpr int kRowGap = 10;
  static constexpr qint64 kFrameMs = 16;
  static constexpr int kSliderHeight = 38;
  static constexpr int kModeRowHeight = 32;

  // scheduleResize asks the window to fit its content again.
  CreateOrderForm(CreateOrderController& controller, std::function<void()> scheduleResize, QWidget* parent = nullptr);
  ~CreateOrderForm() override;

  CreateOrderController& controller() const { return controller_; }
  bool isSpot() const;

  // Brings every control up to date now; scheduleRefresh does it once at
  // the end of the frame.
  void refresh();
  void scheduleRefresh();
  bool refreshPending() const { return refreshTimer_.isActive(); }

  // Opened from the futures section's boxes; complete when they close.
  QCoro::Task<void> showLeverageDialog();
  QCoro::Task<void> showAccountModeDialog();

  // --- The controls as they stand (null when the rows do not hold them).
  ButtonWidget* marginModeBox() const { return marginModeBox_; }
  ButtonWidget* leverBox() const { return leverBox_; }
  TextWidget* marginModeText() const { return marginModeText_; }
  TextWidget* leverText() const { return leverText_; }
  AppSwitchMulti* spotTabs() const { return spotTabs_; }
  SelectWidget* typeSelect() const { return typeSelect_; }
  InputWidget* priceField() const { return priceField_; }
  InputWidget* marketPriceField() const { return marketPriceField_; }
  InputWidget* triggerPriceField() const { return triggerPriceField_; }
  SelectWidget* triggerPriceTypeSelect() const { return triggerPriceTypeSelect_; }
  InputWidget* quantityField() const { return quantityField_; }
  SelectWidget* quantityUnitSelect() const { return quantityUnitSelect_; }
  QuantitySliderBar* quantitySlider() const { return quantitySlider_; }
  AppCheckbox* tpSlCheckbox() const { return tpSlCheckbox_; }
  SelectWidget* timeInForceSelect() const { return timeInForceSelect_; }
  InputWidget* takeProfitField() const { return takeProfitField_; }
  InputWidget* stopLossField() const { return stopLossField_; }
  SelectWidget* takeProfitUnitSelect() const { return takeProfitUnitSelect_; }
  SelectWidget* stopLossUnitSelect() const { return stopLossUnitSelect_; }
  FuturesPriceTags* futuresTags() const { return futuresTags_; }
  ButtonWidget* spotOrderButton() const { return spotOrderButton_; }
  // The information box's values, top to bottom, left column first.
  std::vector<TextWidget*> infoValues() const;
  std::vector<TextWidget*> infoLabels() const;
  // Every text field of the rows.
  std::vector<InputWidget*> textFields() const;

  // The price tags' prices: the latest trade of the side, else the opening
  // price when above 0; "--" for none.
  static QString tagPriceText(const std::optional<double>& latest, double currentPrice,
                              std::optional<int> tickDecimals = {});
  // The shown order type: the translated name of the offered entry that
  // matches, else the value itself, else "please_select" translated.
  QString orderTypeDisplayText() const;

 private:
  struct RowsKey {
    bool spot = false;
    std::optional<QString> orderType;
    bool tpSlInputs = false;
    bool tpSlCheckbox = false;
    int side = 0;
    bool operator==(const RowsKey&) const = default;
  };
  RowsKey rowsKey() const;

  void buildFuturesParams(QVBoxLayout* column);
  void buildSpotParams(QVBoxLayout* column);
  void buildPositionMode(QVBoxLayout* column);
  void buildSpotTabs(QVBoxLayout* column);
  void buildType(QVBoxLayout* column);
  void rebuildRows();
  void buildFuturesRows(QVBoxLayout* rows, const QString& orderType);
  void buildSpotRows(QVBoxLayout* rows, const QString& orderType);
  void buildPriceInput(QVBoxLayout* rows, const QString& title);
  void buildSpotPrice(QVBoxLayout* rows);
  void buildTriggerPrice(QVBoxLayout* rows);
  void buildQuantity(QVBoxLayout* rows, bool spot);
  void buildOther(QVBoxLayout* rows, bool withTimeInForce);
  void buildStopLoss(QVBoxLayout* rows);
  void buildSpotTpSlInput(QHBoxLayout* row, bool takeProfit);
  void buildFuturesButton(QVBoxLayout* column);
  void buildFuturesPrice(QVBoxLayout* column);
  void buildBottomButton(QVBoxLayout* column);
  void buildSpotBalance(QVBoxLayout* column);
  InputWidget* makeField(InputWidgetType type, InputTextController& text, const QString& title,
                         const QString& suffixText);
  TextWidget* addInfoRow(QVBoxLayout* column, const QString& label, std::vector<TextWidget*>& labels,
                         std::vector<TextWidget*>& values, bool valueRight);

  void refreshFutures();
  void refreshSpot();
  void refreshRows();
  void submitByKeyboard();
  void onTypeChosen(const Value& value);
  void onTpSlToggled(bool on);

  CreateOrderController& controller_;
  std::function<void()> scheduleResize_;
  TimerHandle refreshTimer_;
  std::optional<RowsKey> rowsKey_;
  bool spot_ = false;

  QVBoxLayout* sectionColumn_ = nullptr;
  QWidget* rows_ = nullptr;

  ButtonWidget* marginModeBox_ = nullptr;
  ButtonWidget* leverBox_ = nullptr;
  TextWidget* marginModeText_ = nullptr;
  TextWidget* leverText_ = nullptr;
  AppSwitchMulti* spotTabs_ = nullptr;
  SelectWidget* typeSelect_ = nullptr;
  FuturesPriceTags* futuresTags_ = nullptr;
  ButtonWidget* spotOrderButton_ = nullptr;
  std::vector<TextWidget*> infoLabels_;
  std::vector<TextWidget*> infoValues_;

  QPointer<InputWidget> priceField_;
  QPointer<InputWidget> marketPriceField_;
  QPointer<InputWidget> triggerPriceField_;
  QPointer<SelectWidget> triggerPriceTypeSelect_;
  QPointer<TextWidget> triggerSuffixText_;
  QPointer<InputWidget> quantityField_;
  QPointer<SelectWidget> quantityUnitSelect_;
  QPointer<TextWidget> quantityLabel_;
  QPointer<QuantitySliderBar> quantitySlider_;
  QPointer<AppCheckbox> tpSlCheckbox_;
  QPointer<SelectWidget> timeInForceSelect_;
  QPointer<InputWidget> takeProfitField_;
  QPointer<InputWidget> stopLossField_;
  QPointer<SelectWidget> takeProfitUnitSelect_;
  QPointer<SelectWidget> stopLossUnitSelect_;

  Lifetime lifetime_;
};

}  // namespace kw
