#pragma once

#include "kit/widgets/kit_widget.h"
#include "pages/window/debug/view/debug_timeline_geometry.h"

#include <QString>

#include <optional>
#include <vector>

namespace kw {

class BluePrintsDebugController;

// The timeline ruler under the debug window's chart: a track row lined up
// with the chart's candle area (base line, progress, at most ten ticks and
// the cursor knob) over a row of tick labels. Hover, press and drag on the
// track move the controller's hover and cursor; a tap on a label seeks to
// its entry. It keeps nothing but its last layout: it lays out again on
// the chart's view changes, the controller's debug signal and style, and
// its own resize.
class BluePrintsDebugTimelineRuler : public KitWidget {
  Q_OBJECT
 public:
  static constexpr int kHeight = 52;
  static constexpr int kRowHeight = 20;
  static constexpr int kTrackTop = 6;
  static constexpr int kLabelTop = kTrackTop + kRowHeight;
  static constexpr double kLabelTextSize = 11;

  explicit BluePrintsDebugTimelineRuler(BluePrintsDebugController& controller, QWidget* parent = nullptr);
  ~BluePrintsDebugTimelineRuler() override;

  // The last layout, for the views' tests.
  struct Layout {
    debug_timeline::DebugTimelineTrack track{};
    double candleAreaWidth = 0;  // V, as the chart recorded it
    qsizetype entries = 0;       // N: 1 for an empty timeline
    bool empty = true;
    qsizetype offset = 0;  // O
    double progress = 0;
    std::vector<qsizetype> ticks{};
    // Of the first ticks only, those at recorded steps.
    std::vector<QString> labels{};
    std::vector<debug_timeline::TimelineLabelSlot> slots{};
  };
  const Layout& currentLayout() const { return layout_; }

  QSize sizeHint() const override { return {800, kHeight}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void kitChanged(KitChange change) override;

 private:
  void relayoutRuler();
  void seekByLocalPosition(double x);
  bool inTrackRow(double y) const { return y >= kTrackTop && y < kTrackTop + kRowHeight; }
  std::optional<size_t> labelAt(QPointF position) const;
  void leaveTrack();

  BluePrintsDebugController& controller_;
  Layout layout_;
  bool dragging_ = false;
  bool hovering_ = false;
  std::optional<size_t> pressedLabel_;
};

}  // namespace kw
