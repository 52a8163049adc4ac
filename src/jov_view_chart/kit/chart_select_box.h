#pragma once

#include "foundation/scheduler.h"

#include <QString>
#include <QWidget>

namespace kw {

// The field of a chart select: its text, cut with an ellipsis, and a down
// arrow that turns half a turn while the menu is open.
class ChartSelectBox : public QWidget {
 public:
  static constexpr int kPaddingX = 10;
  static constexpr int kPaddingY = 6;
  static constexpr int kArrowGap = 8;
  static constexpr int kArrowSize = 16;
  static constexpr double kRadius = 6;
  static constexpr qint64 kTurnMs = 180;

  explicit ChartSelectBox(QWidget* parent = nullptr);
  ~ChartSelectBox() override;

  void setText(const QString& text);
  const QString& text() const { return text_; }
  void setOpen(bool open);
  // 0 pointing down, 1 turned up.
  double turn() const { return turn_; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void step();
  void scheduleStep();

  QString text_;
  bool open_ = false;
  double turn_ = 0;
  double turnFrom_ = 0;
  qint64 turnStartMs_ = 0;
  TimerHandle ticker_;
};

}  // namespace kw
