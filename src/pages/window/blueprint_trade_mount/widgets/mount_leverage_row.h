#pragma once

#include "kit/widgets/kit_action.h"
#include "pages/window/blueprint_trade_mount/widgets/mount_labeled_row.h"

#include <QPointer>
#include <QString>

namespace kw {

class ButtonWidget;
class InputTextController;
class InputWidget;
class QuantitySliderBar;

namespace detail {

struct MountLeverageRowOptions {
  QPointer<InputTextController> controller{};  // the editor's; holds the leverage as digits
  int maxLeverage = 1;
  KitAction<QString> onTextChanged{};  // each edit of the field, its whole text
  KitAction<int> onValue{};            // a leverage from the slider or a step, the owner clamps

  bool operator==(const MountLeverageRowOptions&) const = default;
};

// The leverage editor: minus, the number and "x", plus, and under them the
// slider over 1 ... the maximum. The leverage lives only in the editor's
// controller; the row reads it again whenever it changes.
class MountLeverageRow : public MountLabeledRow {
  Q_OBJECT
 public:
  static constexpr int kMaxLeverage = 125;
  static constexpr int kMissingLeverage = 10;
  static constexpr int kBoxHeight = 32;
  static constexpr int kStepButton = 34;
  static constexpr int kSliderGap = 10;
  static constexpr int kSliderHeight = 26;
  static constexpr int kLabelOffset = 8;

  explicit MountLeverageRow(MountLeverageRowOptions options, QWidget* parent = nullptr);
  ~MountLeverageRow() override;

  void setOptions(MountLeverageRowOptions options);
  const MountLeverageRowOptions& options() const { return options_; }

  // The maximum kept within 1 ... 125.
  static int safeMaxLeverage(int maxLeverage);
  // The text as an integer (10 when it is none), kept within 1 ... the safe maximum.
  static int currentLeverage(const QString& text, int maxLeverage);
  // Where the slider stands for a leverage: 0 ... 100, 0 for a maximum of 1.
  static double sliderPercent(int leverage, int maxLeverage);
  // The leverage a slider percent stands for, halves rounded up.
  static int leverageAtPercent(double percent, int maxLeverage);

  int safeMaxLeverage() const { return safeMaxLeverage(options_.maxLeverage); }
  int currentLeverage() const;
  double sliderPercent() const { return sliderPercent(currentLeverage(), options_.maxLeverage); }
  bool isDragging() const { return dragging_; }

  void changeFromSlider(double percent);
  void changeByStep(int step);

  ButtonWidget* minusButton() const { return minus_; }
  ButtonWidget* plusButton() const { return plus_; }
  InputWidget* field() const { return field_; }
  QuantitySliderBar* slider() const { return slider_; }

 private:
  void bindController();
  void refresh();
  void setDragging(bool dragging);

  MountLeverageRowOptions options_;
  bool dragging_ = false;
  QMetaObject::Connection controllerLink_;
  ButtonWidget* minus_ = nullptr;
  ButtonWidget* plus_ = nullptr;
  InputWidget* field_ = nullptr;
  QuantitySliderBar* slider_ = nullptr;
};

}  // namespace detail
}  // namespace kw
