#pragma once

#include "kit/widgets/kit_animation.h"
#include "kit/widgets/kit_widget.h"

#include <functional>

namespace kw::detail {

// The box of an input field under its title: InputWidget paints it (ground,
// outline, hint, suffix text) and lays out the editor, prefix and suffix
// inside it; the box reports the pointer entering and leaving and carries
// the hover animation.
class InputFieldBox : public KitWidget {
  Q_OBJECT
 public:
  explicit InputFieldBox(QWidget* parent = nullptr);

  std::function<void(QPainter&)> paint;
  std::function<void(bool)> onHover;
  std::function<void()> onResize;

  KitAnimation& hover() { return hover_; }
  const KitAnimation& hover() const { return hover_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  KitAnimation hover_{this};
};

}  // namespace kw::detail
