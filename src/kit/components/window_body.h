#pragma once

#include "kit/widgets/kit_widget.h"

#include <QWidget>

#include <optional>

namespace kw {

struct WindowBodyOptions {
  bool border = false;         // a one-pixel outline
  bool roundedBottom = false;  // bottom corners rounded (dialog cards)
  std::optional<KitColor> backgroundColor{};
};

// The framed body that windows and dialogs with their own title bar place
// under it: a dark box around its content with a hairline shadow along its
// top edge that sets it off from the bar above.
class WindowBody : public KitWidget {
  Q_OBJECT
 public:
  static constexpr KitColorRole kBackground = KitColorRole::raised;
  static constexpr KitColorRole kBorder = KitColorRole::frameBorder;
  static constexpr double kBottomRadius = 4;

  // The body takes over content (may be null).
  explicit WindowBody(QWidget* content, WindowBodyOptions options = {}, QWidget* parent = nullptr);

  QWidget* content() const { return content_; }
  const WindowBodyOptions& options() const { return options_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QWidget* content_;
  WindowBodyOptions options_;
};

}  // namespace kw
