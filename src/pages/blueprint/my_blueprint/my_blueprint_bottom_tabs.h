#pragma once

#include "kit/widgets/kit_widget.h"
#include "kit/style/kit_color.h"
#include "pages/blueprint/my_blueprint/my_blueprint_controller.h"

#include <QColor>
#include <QString>

#include <vector>

class QPainter;

namespace kw {

class TextWidget;

// The line across the top of the bottom tab strip, open under the selected
// tab so that tab reads as part of the content above it.
class TopGapLinePainter {
 public:
  TopGapLinePainter(QColor color, double gapStart, double gapWidth)
      : color_(color), gapStart_(gapStart), gapWidth_(gapWidth) {}

  QColor color() const { return color_; }
  double gapStart() const { return gapStart_; }
  double gapWidth() const { return gapWidth_; }

  // 1 px from 0 to gapStart and from the gap's end to width, both clamped.
  void paint(QPainter& painter, double width) const;
  // A new colour, or a gap edge moved by more than half a pixel.
  bool shouldRepaint(const TopGapLinePainter& old) const;

 private:
  QColor color_;
  double gapStart_;
  double gapWidth_;
};

// The two tabs under the blueprint list, "blueprint" and "template_label".
class MyBlueprintBottomTabs : public KitWidget {
  Q_OBJECT
 public:
  static constexpr int kHeight = 30;
  static constexpr int kTabHeight = 26;
  static constexpr int kLeft = 8;
  static constexpr int kSpacing = 6;
  static constexpr int kTabPadding = 14;

  explicit MyBlueprintBottomTabs(MyBlueprintController& controller, QWidget* parent = nullptr);

  // The label keys in tab order.
  static std::vector<QString> labels();
  // The translated label's width at 12 px, weight 600, plus the two paddings:
  // a little wider than the drawn tab (11 px regular).
  static double calcTabWidth(const QString& label);
  // Where the top line opens for the tab at index, from the measured widths.
  static double gapStartFor(const std::vector<double>& widths, int index);

  const TopGapLinePainter& linePainter() const { return line_; }
  QWidget* tab(int index) const { return tabs_.at(static_cast<size_t>(index)); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void kitChanged(KitChange change) override;

 private:
  void sync();

  MyBlueprintController* controller_;
  std::vector<QWidget*> tabs_;
  std::vector<TextWidget*> texts_;
  TopGapLinePainter line_{KitColor(KitColorRole::raised).resolve(), kLeft, 0};
};

}  // namespace kw
