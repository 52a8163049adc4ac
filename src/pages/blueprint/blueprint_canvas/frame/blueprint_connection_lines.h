#pragma once
// Which wires the canvas draws under each display mode and selection, their
// colours and flags, the curve between two ports, dash drawing and the
// dash-flow timer.

#include "foundation/observable.h"
#include "foundation/scheduler.h"
#include "pages/blueprint/blueprint_canvas/frame/blueprint_canvas_geometry.h"
#include "pages/blueprint/index/controller/blueprint_state.h"

#include <QColor>
#include <QPainterPath>
#include <QPen>
#include <QRectF>
#include <QSet>

#include <optional>
#include <vector>

class QPainter;

namespace kw {


// One wire to draw, in canvas units; the preview lines carry the ids
// "pending" and "rewire" and no end nodes.
struct CanvasConnectionLine {
  QString id;
  QPointF start;
  QPointF end;
  QString fromNodeId;
  QString toNodeId;
  QColor color;
  bool isCompileError = false;
  bool highlighted = false;
  bool dimmed = false;
  bool dashed = false;
  bool animated = false;
  friend bool operator==(const CanvasConnectionLine&, const CanvasConnectionLine&) = default;
};

QColor flowKindColor(BlueprintFlowKind kind);

struct CanvasConnectionLineInputs {
  const BlueprintCanvasBodyCache* cache = nullptr;
  QSet<QString> scopeVisibleNodeIds;
  QSet<QString> hiddenNodeIds;
  QSet<QString> renderedNodeIds;
  QSet<QString> compileErrorConnectionIds;
  BlueprintConnectionDisplayMode displayMode = BlueprintConnectionDisplayMode::all;
  std::optional<QString> rewiringConnectionId;
  std::optional<QString> selectedConnectionId;
  QSet<QString> selectionNodeIds;  // selected nodes, else the selected group's members
  QRectF connectionCullRect;
  // Whether the active document still has the wire.
  std::function<bool(const QString&)> connectionExists;
};

// In the order of the cache's connection metas.
std::vector<CanvasConnectionLine> buildConnectionLines(const CanvasConnectionLineInputs& inputs);
bool isLineVisible(const CanvasConnectionLine& line, const QRectF& rect);

// The lines of one frame, split by painter.
struct CanvasConnectionLineSets {
  std::vector<CanvasConnectionLine> hitTestLines;  // the visible lines, or all when none is
  std::vector<CanvasConnectionLine> staticLines;
  std::vector<CanvasConnectionLine> draggingLines;  // static lines touching a dragged node
  std::vector<CanvasConnectionLine> animatedLines;  // at most 48
};
CanvasConnectionLineSets splitConnectionLines(const std::vector<CanvasConnectionLine>& lines, const QRectF& cullRect,
                                              const QSet<QString>& draggingNodeIds);

// The wire between an output anchor and an input anchor.
QPainterPath buildBlueprintConnectionPath(QPointF start, QPointF end);
// Strokes `path` solid or as 7-long dashes with 5-long gaps starting at
// `phase`; the pen's colour and width are the painter's.
void drawConnectionCurve(QPainter& painter, const QPainterPath& path, bool dashed, double phase);
// The pen drawConnectionCurve strokes with, from one of the colour and width
// (for a painter that sets it once per curve, with no brush).
QPen connectionCurvePen(QPen pen, bool dashed, double phase);

// The tick of the flowing dashes: one for the application, on the injected
// scheduler and clock. The phase never resets: a pause resumes where it was.
class DashFlowTicker {
 public:
  DashFlowTicker(Scheduler& scheduler, Clock& clock) : scheduler_(&scheduler), clock_(&clock) {}
  ~DashFlowTicker();  // its timer calls back into it
  DashFlowTicker(const DashFlowTicker&) = delete;
  DashFlowTicker& operator=(const DashFlowTicker&) = delete;
  static qint64 intervalForCount(int animatedLineCount);
  void setActive(bool active, int animatedLineCount = 0);
  bool isActive() const { return active_; }
  qint64 intervalMs() const { return intervalMs_; }
  double elapsedSeconds() const;
  Signal<>& ticks() { return ticks_; }

 private:
  Scheduler* scheduler_;
  Clock* clock_;
  bool active_ = false;
  qint64 intervalMs_ = 33;
  qint64 elapsedUsBeforeStart_ = 0;
  std::optional<qint64> runningSinceUs_;
  TimerHandle timer_;
  Signal<> ticks_;
};

}  // namespace kw
