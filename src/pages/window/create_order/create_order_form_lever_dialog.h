#pragma once

#include "kit/widgets/kit_widget.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace kw {

class ButtonWidget;
class CreateOrderController;
class InputWidget;
class QuantitySliderBar;

// The content of the order window's leverage dialog: minus, the lever field
// and plus, the lever slider over 1 ... 125, and cancel and confirm. It
// stores nothing itself: confirm hands the lever to the controller, and the
// dialog closes only when that succeeded. An error of the confirmation is
// shown in an alert and the dialog stays open with the user's value.
class CreateOrderLeverDialog : public KitWidget {
  Q_OBJECT
 public:
  static constexpr double kWidth = 350;
  static constexpr int kInset = 15;
  static constexpr int kRowHeight = 32;
  static constexpr int kStepButton = 34;
  static constexpr int kSliderHeight = 42;
  static constexpr qint64 kMinLever = 1;
  static constexpr qint64 kMaxLever = 125;

  explicit CreateOrderLeverDialog(CreateOrderController& controller, QWidget* parent = nullptr);

  // Opens the dialog on the controller's window; completes when it closes.
  static QCoro::Task<void> show(CreateOrderController& controller, QWidget* fallbackContext);

  // The slider's position for a lever, and the lever for a position.
  static double sliderPercentOf(qint64 lever);
  static qint64 leverAtPercent(double percent);

  ButtonWidget* minusButton() const { return minus_; }
  ButtonWidget* plusButton() const { return plus_; }
  InputWidget* leverField() const { return field_; }
  QuantitySliderBar* slider() const { return slider_; }
  ButtonWidget* cancelButton() const { return cancel_; }
  ButtonWidget* confirmButton() const { return confirm_; }

  QCoro::Task<void> confirm();

 private:
  void refresh();

  CreateOrderController& controller_;
  ButtonWidget* minus_ = nullptr;
  ButtonWidget* plus_ = nullptr;
  InputWidget* field_ = nullptr;
  QuantitySliderBar* slider_ = nullptr;
  ButtonWidget* cancel_ = nullptr;
  ButtonWidget* confirm_ = nullptr;
};

}  // namespace kw
