#pragma once

#include "kit/widgets/kit_action.h"
#include "kit/widgets/kit_animation.h"
#include "kit/widgets/kit_widget.h"

#include <QString>
#include <QStringList>

namespace kw {

struct AppSwitchMultiOptions {
  QStringList items{};  // the segments' labels (translation keys), left to right
  int selectedIndex = 0;
  KitAction<int> onChanged{};
  double height = 32;  // of the whole switch
  double borderRadius = 4;
  double labelPadding = 10;  // each side of the widest label
  double minSegmentWidth = 44;

  bool operator==(const AppSwitchMultiOptions&) const = default;
};

// A segmented switch over any number of labels. Laid out at a width, the
// segments share it equally; its natural width (sizeHint, the width of a
// parent that sets no bound) gives every segment the widest label plus its
// padding. A tap on a segment reports its index, the selected one too.
// No items: an empty 0 x 0 box.
class AppSwitchMulti : public KitWidget {
  Q_OBJECT
 public:
  static constexpr double kPadding = 3;
  static constexpr double kAreaHeight = 26;
  static constexpr qint64 kSlideMs = 180;

  explicit AppSwitchMulti(AppSwitchMultiOptions options, QWidget* parent = nullptr);

  void setOptions(AppSwitchMultiOptions options);
  const AppSwitchMultiOptions& options() const { return options_; }

  // selectedIndex kept within the items (0 with none).
  int shownIndex() const;
  // Every segment's width for a parent of unbounded width.
  double resolveSegmentWidth() const;
  QRectF innerArea() const;
  // The thumb's left edge from the inner area's left, as drawn now.
  double thumbLeft() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return {}; }
  int resizeGetHeight(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  int count() const { return static_cast<int>(options_.items.size()); }
  double segmentWidth() const;

  AppSwitchMultiOptions options_;
  KitAnimation slide_{this};  // in segments: 1.5 is half-way from the second to the third
  int pressed_ = -1;
};

}  // namespace kw
