#pragma once

#include <QWidget>

#include <functional>

namespace kw {

class ChartIconWidget;

// A check box of the chart's kit: the checked or unchecked 16 px icon with
// 2 px around it. It keeps no value of its own: a tap reports the opposite
// of the value, and the caller sets the new one.
class ChartCheckWidget : public QWidget {
 public:
  static constexpr double kIconSize = 16;
  static constexpr int kMargin = 2;

  ChartCheckWidget(bool value, std::function<void(bool)> onChanged, QWidget* parent = nullptr);

  bool value() const { return value_; }
  void setValue(bool value);

  QSize sizeHint() const override;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool value_;
  bool pressed_ = false;
  std::function<void(bool)> onChanged_;
  ChartIconWidget* icon_ = nullptr;
};

}  // namespace kw
