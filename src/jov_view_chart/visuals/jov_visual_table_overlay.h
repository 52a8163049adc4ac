#pragma once

#include "foundation/observable.h"
#include "jov_view_chart/core/visuals/jov_visual_controller.h"
#include "jov_view_chart/core/visuals/jov_visual_style.h"
#include "jov_view_chart/visuals/jov_visual_table_layout.h"
#include "jov_view_chart/visuals/jov_visual_text_painter.h"

#include <QWidget>

#include <vector>

namespace kw {

// The strategy tables of a chart, drawn over the chart view as one layer
// of its stack. It takes no pointer input: presses, moves and wheels reach
// the chart below. It lays the tables out again when the visual controller
// tells of a new scene and when the frame or its own size changes.
class JovVisualTableOverlay : public QWidget {
 public:
  explicit JovVisualTableOverlay(QWidget* parent = nullptr, const JovVisualStyle& style = JovVisualStyle::standard());

  // The controller must outlive the overlay, or be replaced (or null) first.
  void setController(JovVisualController* controller);
  void setFrame(const JovVisualTableFrame& frame);
  const JovVisualTableFrame& tableFrame() const { return frame_; }

  // The panels as last laid out, in paint order.
  const std::vector<JovVisualTablePanel>& panels() const { return panels_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void relayout();

  const JovVisualStyle& style_;
  JovVisualController* controller_ = nullptr;
  Lifetime subscription_;
  JovVisualTableFrame frame_;
  std::vector<JovVisualTablePanel> panels_;
  JovVisualTextPainter text_;
};

}  // namespace kw
