#pragma once
// What lies under a canvas point: nodes, group frames, title strips and
// resize edges, wires and ports. Canvas units throughout; tolerances are
// divided by the zoom so they stay constant on screen.

#include "pages/blueprint/blueprint_canvas/frame/blueprint_canvas_frame.h"

#include <functional>
#include <optional>

namespace kw {

class BlueprintCanvasController;

using CanvasPortAccepts = std::function<bool(const QString& nodeId, const QString& portKey)>;

std::optional<QString> hitTestNodeId(const BlueprintCanvasFrame& frame, QPointF point);
std::optional<CanvasGroupVisual> hitTestGroupVisual(QPointF point, const std::vector<CanvasGroupVisual>& visuals);
bool isPointOnCanvasGroupTitle(QPointF point, const CanvasGroupVisual& visual);
bool isPointOnCanvasGroupResizeHotzone(QPointF point, const CanvasGroupVisual& visual);
std::optional<QString> hitTestConnection(QPointF point, const std::vector<CanvasConnectionLine>& lines, double zoom);
double distanceToConnectionLine(const CanvasConnectionLine& line, QPointF point);
double distanceToSegment(QPointF p, QPointF a, QPointF b);
// Every output of the document's nodes that `accepts` takes, nearest
// within 12 / zoom; the first found on a tie.
std::optional<CanvasPortHit> hitTestOutputPort(QPointF point, const BlueprintCanvasFrame& frame,
                                               const CanvasPortAccepts& accepts);
std::optional<CanvasPortHit> hitTestInputPort(QPointF point, const BlueprintCanvasFrame& frame,
                                              const CanvasPortAccepts& accepts);

// The ports the free end of a wire may land on now: outputs while a wire
// drawn from an input is pending, else outputs a rewire of its "from" end
// takes; inputs a rewire of its "to" end takes, else inputs a pending wire takes.
CanvasPortAccepts canvasOutputPortAccepts(BlueprintCanvasController& canvas);
CanvasPortAccepts canvasInputPortAccepts(BlueprintCanvasController& canvas);

}  // namespace kw
