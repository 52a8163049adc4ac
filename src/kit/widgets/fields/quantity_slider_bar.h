#pragma once

#include "kit/widgets/kit_action.h"
#include "kit/widgets/kit_widget.h"

#include <QPointer>
#include <QString>

#include <optional>
#include <vector>

namespace kw {

struct QuantitySliderBarOptions {
  double value = 0;  // the percent; drawn and labelled within 0 ... 100
  bool showValueLabel = false;  // the bubble also while the pointer is away (owners set it while dragging)
  std::vector<int> ticks{};     // percents with marks and scale labels; empty: the scale of 0, 25 ... 100, no marks
  KitAction<double> onChanged{};  // each whole percent of a press or drag
  KitAction<> onChangeStart{};
  KitAction<> onChangeEnd{};
  KitAction<> onChangeCancel{};
  std::optional<int> minValue{};  // shown at 0 % (with maxValue)
  std::optional<int> maxValue{};  // shown at 100 % (with minValue)
  std::optional<QString> unit{};  // after the bubble's number; "%" when absent and unmapped
  bool mapTickLabels = false;     // scale labels in mapped values

  bool operator==(const QuantitySliderBarOptions&) const = default;
};

class QuantitySliderBubble;

// The kit's percentage slider: a track with a diamond thumb, diamond marks
// at the ticks, a scale of major and minor ticks with labels below, and a
// value bubble above the thumb while hovered or while the owner asks. A
// press or drag anywhere reports a whole percent; the owner passes the
// value back. The bubble floats in the window's top layer, so it may stand
// above the slider's own box.
class QuantitySliderBar : public KitWidget {
  Q_OBJECT
 public:
  static constexpr double kInset = 5.5;       // the track's ends inside the edges
  static constexpr double kScaleHeight = 18;  // under the track's band
  static constexpr double kBubbleLift = 13;

  explicit QuantitySliderBar(QuantitySliderBarOptions options, QWidget* parent = nullptr);
  ~QuantitySliderBar() override;

  void setOptions(QuantitySliderBarOptions options);
  const QuantitySliderBarOptions& options() const { return options_; }

  // The whole percent at x for a slider width wide; none for a width that
  // is not finite or below 1.
  static std::optional<int> percentAt(double x, double width);
  // The mapped value of a percent: minValue + p / 100 x (maxValue - minValue),
  // halves away from zero; none unless both bounds are given.
  std::optional<qint64> mappedValue(double percent) const;
  // The value within 0 ... 100 (NaN: 0).
  double shownValue() const;
  QString bubbleText() const;
  QString tickLabel(int percent) const;
  bool isHovered() const { return hovered_; }
  bool isBubbleShown() const;
  // The bubble's box in the slider's coordinates (may stand above it).
  QRect bubbleRect() const;

  QSize sizeHint() const override { return {200, 32}; }

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void updateByPosition(double x);
  void setHovered(bool hovered);
  void syncBubble();

  QuantitySliderBarOptions options_;
  bool hovered_ = false;
  bool pressing_ = false;
  QPointer<QuantitySliderBubble> bubble_;
};

}  // namespace kw
