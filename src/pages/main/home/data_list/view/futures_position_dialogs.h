#pragma once

#include "foundation/observable.h"
#include "kit/widgets/kit_widget.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace kw {

class ButtonWidget;
class InputTextController;
class InputWidget;
class QuantitySliderBar;

// The take-profit and stop-loss dialog of a futures position: two price
// fields (prefilled with the current prices), Cancel and Confirm. Confirm
// hands the prices above 0 to the submission (anything else as absent) and
// closes the dialog once it succeeded; while it runs further confirms are
// ignored.
class FuturesPositionTpSlDialog : public KitWidget {
  Q_OBJECT
 public:
  static constexpr double kWidth = 350;
  static constexpr double kButtonWidth = 88;
  static constexpr double kButtonHeight = 32;

  using Submit = std::function<QCoro::Task<bool>(std::optional<double> tp, std::optional<double> sl)>;

  FuturesPositionTpSlDialog(const QString& takeProfitText, const QString& stopLossText, Submit submit,
                            QWidget* parent = nullptr);

  // The field's starting text for a price: empty unless above 0, else the
  // decimal text for the symbol without trailing zeros or group separators.
  static QString prefillText(double price, const QString& symbol);

  InputWidget* takeProfitField() const { return takeProfit_; }
  InputWidget* stopLossField() const { return stopLoss_; }
  ButtonWidget* cancelButton() const { return cancel_; }
  ButtonWidget* confirmButton() const { return confirm_; }
  bool isSubmitting() const { return submitting_; }
  QSize sizeHint() const override;

 private:
  QCoro::Task<void> confirm();
  void refreshButtons();

  Submit submit_;
  InputTextController* takeProfitText_ = nullptr;
  InputTextController* stopLossText_ = nullptr;
  InputWidget* takeProfit_ = nullptr;
  InputWidget* stopLoss_ = nullptr;
  ButtonWidget* cancel_ = nullptr;
  ButtonWidget* confirm_ = nullptr;
  bool submitting_ = false;
};

// The partial-close dialog of a futures position: the quantity field
// (starting at half the position), a percentage slider kept in step with
// it, Cancel and Confirm. Confirm checks the quantity (above 0, at most the
// position plus 1e-8) and closes the dialog's route with it; a refused
// quantity shows an alert and the dialog stays.
class FuturesPartialCloseDialog : public KitWidget {
  Q_OBJECT
 public:
  static constexpr double kWidth = 350;
  static constexpr double kButtonWidth = 88;
  static constexpr double kButtonHeight = 32;
  static constexpr double kSliderHeight = 44;
  static constexpr double kQuantityEpsilon = 1e-8;

  // quantity: the position's size, above 0; step: its symbol's quantity step,
  // which the written quantities keep to.
  explicit FuturesPartialCloseDialog(double quantity, std::optional<double> step = {}, QWidget* parent = nullptr);
  ~FuturesPartialCloseDialog() override;

  // At the step where there is one; else eight decimals, then trailing zeros
  // and a trailing point dropped.
  static QString quantityText(double quantity, std::optional<double> step = {});

  double quantity() const { return quantity_; }
  ObservableValue<double>& percent() { return percent_; }
  ObservableValue<bool>& dragging() { return dragging_; }
  bool isListening() const;
  InputWidget* quantityField() const { return field_; }
  InputTextController* quantityInput() const { return text_; }
  QuantitySliderBar* slider() const { return slider_; }
  ButtonWidget* cancelButton() const { return cancel_; }
  ButtonWidget* confirmButton() const { return confirm_; }
  QSize sizeHint() const override;

 private:
  void onTextChanged();
  void onSlide(double percent);
  void confirm();
  void finish(std::optional<double> quantity);
  void stopListening();
  void refreshSlider();

  double quantity_;
  std::optional<double> step_;
  ObservableValue<double> percent_{50};
  ObservableValue<bool> dragging_{false};
  // Set while the slider writes the field, so the write does not move it back.
  bool writingFromSlider_ = false;
  InputTextController* text_ = nullptr;
  QMetaObject::Connection listener_;
  InputWidget* field_ = nullptr;
  QuantitySliderBar* slider_ = nullptr;
  ButtonWidget* cancel_ = nullptr;
  ButtonWidget* confirm_ = nullptr;
};

}  // namespace kw
