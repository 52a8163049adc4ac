#pragma once

#include "kit/widgets/kit_action.h"
#include "kit/widgets/kit_widget.h"

#include <QString>

namespace kw {

class IconWidget;

namespace detail {

struct AppDatePickerChipTriggerOptions {
  QString text{};     // the formatted value, shown as it is
  bool open = false;  // the accent outline while the panel is open
  KitAction<> onTap{};

  bool operator==(const AppDatePickerChipTriggerOptions&) const = default;
};

// The box of a date chip: the value in one line, cut with an ellipsis when
// the box is narrower than it, and the calendar icon at the right end. A
// release over it is a tap.
class AppDatePickerChipTrigger : public KitWidget {
  Q_OBJECT
 public:
  static constexpr int kPaddingX = 7;
  static constexpr int kPaddingY = 5;
  static constexpr int kIconSize = 11;
  static constexpr int kIconGap = 6;
  static constexpr double kTextSize = 11;

  explicit AppDatePickerChipTrigger(AppDatePickerChipTriggerOptions options, QWidget* parent = nullptr);

  void setOptions(AppDatePickerChipTriggerOptions options);
  const AppDatePickerChipTriggerOptions& options() const { return options_; }
  // The text as drawn at the current width.
  QString shownText() const;
  IconWidget* icon() const { return icon_; }

  QSize sizeHint() const override;
  int resizeGetHeight(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QRect textBox() const;

  AppDatePickerChipTriggerOptions options_;
  IconWidget* icon_ = nullptr;
  bool pressed_ = false;
};

}  // namespace detail
}  // namespace kw
