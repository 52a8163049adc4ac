#pragma once

#include "kit/widgets/kit_widget.h"

#include <QString>

namespace kw {

class TextWidget;

namespace detail {

// A full-width boxed note standing where a list is empty.
class MountHint : public KitWidget {
  Q_OBJECT
 public:
  static constexpr double kRadius = 4;
  static constexpr int kPaddingX = 12;
  static constexpr int kPaddingY = 10;

  explicit MountHint(const QString& text, QWidget* parent = nullptr);

  void setText(const QString& text);
  TextWidget* text() const { return text_; }

  int resizeGetHeight(int width) const override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  TextWidget* text_ = nullptr;
};

}  // namespace detail
}  // namespace kw
