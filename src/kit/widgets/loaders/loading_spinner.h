#pragma once

#include "kit/widgets/kit_animation.h"
#include "kit/widgets/kit_widget.h"

namespace kw {

struct LoadingSpinnerOptions {
  double size = 12;  // side of its square
  double strokeWidth = 2;
  KitColor color = KitColorRole::strongText;
  bool operator==(const LoadingSpinnerOptions&) const = default;
};

// The kit's endless circular progress indicator: a three-quarter arc that
// turns once every kTurnMs while it is shown.
class LoadingSpinner : public KitWidget {
  Q_OBJECT
 public:
  static constexpr qint64 kTurnMs = 960;

  explicit LoadingSpinner(LoadingSpinnerOptions options = {}, QWidget* parent = nullptr);

  void setOptions(LoadingSpinnerOptions options);
  const LoadingSpinnerOptions& options() const { return options_; }
  // Degrees the arc has turned, 0 ... 359.
  int angle() const;
  const KitAnimation& animation() const { return turn_; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  LoadingSpinnerOptions options_;
  KitAnimation turn_{this};
};

}  // namespace kw
