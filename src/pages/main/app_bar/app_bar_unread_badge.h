#pragma once

#include "kit/widgets/kit_widget.h"

namespace kw {

// The red pill over the bell's top-right corner with the unread count
// ("99+" above 99); hidden at none. Presses go through it to the bell.
class AppBarUnreadBadge : public KitWidget {
  Q_OBJECT
 public:
  static constexpr int kOverhang = 4;
  static constexpr int kMinSide = 14;

  static QString countText(int unread);

  explicit AppBarUnreadBadge(QWidget* parent = nullptr);

  void setCount(int unread);
  const QString& text() const { return text_; }
  // Over the bell whose rectangle (in the parent's coordinates) is given.
  void placeOver(const QRect& bell);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
};

}  // namespace kw
