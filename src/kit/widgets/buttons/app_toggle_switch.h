#pragma once

#include "kit/widgets/kit_action.h"
#include "kit/widgets/kit_animation.h"
#include "kit/widgets/kit_widget.h"

namespace kw {

struct AppToggleSwitchOptions {
  bool value = false;
  KitAction<bool> onChanged{};  // absent: the switch shows its value and is inert
  // The point of the full-size box that stays fixed when the switch is
  // drawn at half size.
  Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;

  bool operator==(const AppToggleSwitchOptions&) const = default;
};

// An on/off switch at half the toolkit's size. The control keeps the
// full-size box (kFullSize) in layouts and draws, and takes taps, only on
// the half-size switch placed in it by the alignment. A tap or Space
// reports the opposite value.
class AppToggleSwitch : public KitWidget {
  Q_OBJECT
 public:
  static constexpr QSize kFullSize{59, 40};
  static constexpr double kScale = 0.5;
  static constexpr qint64 kSlideMs = 200;

  explicit AppToggleSwitch(AppToggleSwitchOptions options, QWidget* parent = nullptr);

  void setOptions(AppToggleSwitchOptions options);
  const AppToggleSwitchOptions& options() const { return options_; }

  // Where the half-size switch is drawn inside the control.
  QRectF switchRect() const;
  // 0 off ... 1 on, as drawn now.
  double position() const { return slide_.value(); }

  QSize sizeHint() const override { return kFullSize; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void toggle();
  void syncReaction();

  AppToggleSwitchOptions options_;
  KitAnimation slide_{this};
  bool pressed_ = false;
};

}  // namespace kw
