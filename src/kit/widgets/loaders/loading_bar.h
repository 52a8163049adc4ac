#pragma once

#include "kit/widgets/kit_animation.h"
#include "kit/widgets/kit_widget.h"

#include <QPointer>

#include <optional>

namespace kw {

struct LoadingBarOptions {
  bool enabled = true;      // carried; the drawing does not depend on it
  double height = 2;        // of the strip
  double segmentWidth = 100;
  std::optional<KitColor> color{};  // none: the accent
  qint64 durationMs = 2000;       // one sweep; read when the bar is made
  bool operator==(const LoadingBarOptions&) const = default;
};

// The kit's indeterminate progress strip: a soft-edged segment sweeps
// across it from left to right, again and again. In a layout the bar is a
// box of no height; the strip hangs below the box's top edge over what
// follows, so showing or hiding the bar moves nothing. Only draws.
class LoadingBar : public KitWidget {
  Q_OBJECT
 public:
  explicit LoadingBar(LoadingBarOptions options = {}, QWidget* parent = nullptr);
  ~LoadingBar() override;

  // New options repaint; they neither restart nor retime the sweep.
  void setOptions(LoadingBarOptions options);
  const LoadingBarOptions& options() const { return options_; }
  const KitAnimation& animation() const { return sweep_; }

  // The strip: the box's width, or the window's when the box has none.
  QRectF stripGeometry() const;
  // The segment's left edge within the strip now.
  double segmentLeft() const;
  // The widget that draws the strip (a sibling above the bar, or none
  // while the bar has no parent).
  QWidget* strip() const { return strip_; }

  QSize sizeHint() const override { return {0, 0}; }
  QSize minimumSizeHint() const override { return {0, 0}; }

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class Strip;
  void placeStrip();
  void adoptParent();

  LoadingBarOptions options_;
  QPointer<QWidget> strip_;
  QPointer<QWidget> watchedWindow_;
  KitAnimation sweep_;
};

}  // namespace kw
