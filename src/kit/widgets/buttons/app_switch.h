#pragma once

#include "kit/widgets/kit_action.h"
#include "kit/widgets/kit_animation.h"
#include "kit/widgets/kit_widget.h"

#include <QString>

namespace kw {

struct AppSwitchOptions {
  bool value = true;  // true: the left side is selected
  QString leftLabel = QStringLiteral("spot_label");       // translation keys
  QString rightLabel = QStringLiteral("futures_label");
  KitAction<> onLeftTap{};
  KitAction<> onRightTap{};
  double width = 120;  // of the inner area
  double height = 26;  // of the whole switch

  bool operator==(const AppSwitchOptions&) const = default;
};

// The two-sided pill of the app bar (spot or futures). It shows the side
// it is given; a tap on a half runs that half's action, also when the side
// is already selected, and the owner hands the new value.
class AppSwitch : public KitWidget {
  Q_OBJECT
 public:
  static constexpr double kPadding = 3;
  static constexpr qint64 kSlideMs = 180;

  explicit AppSwitch(AppSwitchOptions options, QWidget* parent = nullptr);

  void setOptions(AppSwitchOptions options);
  const AppSwitchOptions& options() const { return options_; }

  // The thumb's left edge from the inner area's left, as drawn now.
  double thumbLeft() const;
  QRectF innerArea() const;

  QSize sizeHint() const override;
  int resizeGetHeight(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  double restingLeft() const;

  AppSwitchOptions options_;
  KitAnimation slide_{this};
  int pressed_ = -1;
};

}  // namespace kw
