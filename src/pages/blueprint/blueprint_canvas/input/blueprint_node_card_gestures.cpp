#include "pages/blueprint/blueprint_canvas/input/blueprint_node_card_gestures.h"

#include "foundation/async.h"
#include "foundation/scheduler.h"
#include "kit/widgets/menus/context_menu_host.h"
#include "pages/blueprint/blueprint_canvas/blueprint_canvas_body.h"
#include "pages/blueprint/blueprint_canvas/input/blueprint_canvas_context_menus.h"
#include "pages/blueprint/blueprint_canvas/blueprint_canvas_controller.h"
#include "pages/blueprint/blueprint_canvas/painting/blueprint_canvas_group_panel.h"
#include "pages/blueprint/blueprint_canvas/frame/blueprint_canvas_hit_tests.h"
#include "pages/blueprint/blueprint_canvas/input/blueprint_canvas_input.h"
#include "pages/blueprint/blueprint_canvas/canvas_pan_cursor.h"
#include "pages/blueprint/index/graph/blueprint_inline_constants.h"

#include <QGuiApplication>
#include <QLineF>
#include <QPointer>

#include <algorithm>
#include <iterator>

namespace kw {

namespace {

constexpr double kNodeOwnedEndpointRadius = 18;

// What every element handler reads when it runs: the live editor state
// behind the body. What the press saw is captured by each handler itself.
struct GestureScope {
  BlueprintCanvasBody* body;

  BlueprintCanvasController& canvas() const { return body->canvas(); }
  BlueprintController& editor() const { return body->canvas().editor(); }
  BlueprintState& state() const { return editor().state(); }
  bool trackpad() const { return body->input().trackpadPanZoomActive(); }
  std::optional<QPointF> canvasPoint(const CanvasPointer& pointer) const {
    return globalToCanvasPosition(*body, pointer.global);
  }
  bool rewiring(BlueprintConnectionEndpoint endpoint) const {
    const auto& rewire = state().rewiringConnection.current();
    return rewire && rewire->endpoint == endpoint;
  }
  bool pendingFromInput() const {
    const auto& pending = state().pendingConnection.current();
    return pending && pending->sourceNodeId.isEmpty() && !pending->targetNodeId.isEmpty();
  }
  bool pendingFromOutput() const {
    const auto& pending = state().pendingConnection.current();
    return pending && !pending->sourceNodeId.isEmpty();
  }
  // A connection or rewire end is taken only where the controller accepts it.
  CanvasPortAccepts inputAccepts() const {
    return [this](const QString& nodeId, const QString& portKey) {
      return rewiring(BlueprintConnectionEndpoint::to) ? canvas().canReconnectToInput(nodeId, portKey)
                                                       : canvas().canConnectToInput(nodeId, portKey);
    };
  }
  CanvasPortAccepts outputAccepts() const {
    return [this](const QString& nodeId, const QString& portKey) {
      return pendingFromInput() ? canvas().canConnectToOutput(nodeId, portKey)
                                : canvas().canReconnectToOutput(nodeId, portKey);
    };
  }
  std::optional<CanvasPortHit> inputHit(const std::optional<QPointF>& point) const {
    if (!point) return std::nullopt;
    return hitTestInputPort(*point, body->frame(), inputAccepts());
  }
  std::optional<CanvasPortHit> outputHit(const std::optional<QPointF>& point) const {
    if (!point) return std::nullopt;
    return hitTestOutputPort(*point, body->frame(), outputAccepts());
  }
  void updatePendingPreview(const CanvasPointer& pointer) const {
    if (const auto point = canvasPoint(pointer)) canvas().updatePendingConnectionPreview(*point);
  }
  void updateRewirePreview(const CanvasPointer& pointer) const {
    if (const auto point = canvasPoint(pointer)) canvas().updateRewireConnectionPreview(*point);
  }
  // Ends the moving "to" end of a rewire on the input under `point`, else drops it.
  void finishInputRewireAt(const std::optional<QPointF>& point) const {
    if (const auto hit = inputHit(point)) {
      canvas().completeRewireToInput(hit->nodeId, hit->portKey);
    } else {
      canvas().cancelRewireConnection();
    }
  }
  void finishOutputRewireAt(const std::optional<QPointF>& point) const {
    if (const auto hit = outputHit(point)) {
      canvas().completeRewireToOutput(hit->nodeId, hit->portKey);
    } else {
      canvas().cancelRewireConnection();
    }
  }
  void openMenu(const CanvasPointer& pointer, std::vector<ContextMenuItem> items) const {
    if (ContextMenuHost* host = body->menus()) spawn(host->showAt(pointer.global.toPoint(), std::move(items)));
  }
  // After the gesture callbacks of the current pointer event.
  void afterCurrentEvent(std::function<void(const GestureScope&)> work) const {
    scheduler().post([body = QPointer<BlueprintCanvasBody>(body), work = std::move(work)] {
      if (body) work(GestureScope{body.data()});
    });
  }
};

// The ids of `ids` in document order: a drop appends them to a group in this order.
QStringList inDocumentOrder(const BlueprintDocument* document, const QSet<QString>& ids) {
  QStringList ordered;
  if (document) {
    for (const auto& node : document->nodes()) {
      if (ids.contains(node->id())) ordered.push_back(node->id());
    }
  }
  return ordered;
}

std::optional<BlueprintConnection> selectedConnection(const GestureScope& scope) {
  const auto& id = scope.state().selectedConnectionId.current();
  if (!id) return std::nullopt;
  return scope.editor().connectionById(*id);
}

CanvasGestureHandlers buildCardHandlers(const GestureScope& scope, const BlueprintNodeCardModel& card) {
  const QString nodeId = card.node->id();
  const BlueprintNodePtr node = card.node;
  const BlueprintNodeSchemaPtr schema = card.schema;
  CanvasGestureHandlers h;
  h.tap = [scope, nodeId](const CanvasPointer&) {
    if (isAdditiveSelectionPressed()) {
      scope.canvas().toggleNodeSelection(nodeId);
    } else {
      scope.canvas().selectNode(nodeId);
    }
  };
  h.secondaryTapDown = [scope, nodeId](const CanvasPointer& pointer) {
    if (!scope.state().selectedNodeIds.current().contains(nodeId)) scope.canvas().selectNode(nodeId);
    if (scope.body->menus()) scope.openMenu(pointer, buildNodeContextMenuItems(scope.canvas(), nodeId));
  };
  h.panStart = [scope, nodeId, node, schema](const CanvasPointer& pointer) {
    if (scope.trackpad() || isCanvasPanPressed() || scope.state().pendingConnection.current()) return;
    const auto point = scope.canvasPoint(pointer);
    if (scope.state().rewiringConnection.current() && point) {
      scope.canvas().updateRewireConnectionPreview(*point);
      return;
    }
    if (point) {
      const auto connection = selectedConnection(scope);
      const double zoom = scope.state().zoom.current();
      if (const auto end = hitTestNodeOwnedConnectionEndpoint(*point, *node, schema.get(),
                                                              connection ? &*connection : nullptr, zoom)) {
        scope.canvas().startRewireConnection(connection->id, *end);
        scope.canvas().updateRewireConnectionPreview(*point);
        return;
      }
    }
    const QSet<QString>& selected = scope.state().selectedNodeIds.current();
    const QSet<QString> dragged = selected.contains(nodeId) ? selected : QSet<QString>{nodeId};
    scope.canvas().startNodeDrag(inDocumentOrder(scope.body->frame().document.get(), dragged));
  };
  h.panUpdate = [scope](const CanvasPointer& pointer, const CanvasMovement& movement) {
    if (scope.trackpad()) return;
    // The pan offset is in view pixels, whatever the zoom.
    if (isCanvasPanPressed()) return scope.canvas().panCanvas(movement.view);
    if (scope.state().pendingConnection.current()) return;
    if (!scope.state().rewiringConnection.current()) return scope.canvas().updateNodeDragOffset(movement.canvas);
    scope.updateRewirePreview(pointer);
  };
  h.panEnd = [scope](const CanvasPointer&) {
    if (scope.trackpad()) return;
    if (isCanvasPanPressed()) {
      scope.canvas().commitCanvasPanOffset();
      return;
    }
    const auto& rewire = scope.state().rewiringConnection.current();
    if (!rewire) return commitCurrentNodeDrag(*scope.body);
    const auto point = scope.state().rewirePointer.current();
    if (rewire->endpoint == BlueprintConnectionEndpoint::to) {
      scope.finishInputRewireAt(point);
    } else {
      scope.finishOutputRewireAt(point);
    }
  };
  h.panCancel = [scope] {
    if (scope.trackpad()) return;
    scope.canvas().commitCanvasPanOffset();
    if (scope.state().rewiringConnection.current()) {
      scope.canvas().cancelRewireConnection();
    } else if (scope.canvas().isNodeDragging()) {
      scope.canvas().cancelNodeDrag();
    }
  };
  // A drag whose pan end never arrives still lands; after a pan end the drag
  // is over and these find nothing to do.
  h.rawUp = [scope](const CanvasPointer&) {
    scope.afterCurrentEvent([](const GestureScope& live) {
      if (live.canvas().isNodeDragging() && !live.state().rewiringConnection.current()) {
        commitCurrentNodeDrag(*live.body);
      }
    });
  };
  h.rawCancel = [scope] {
    scope.afterCurrentEvent([](const GestureScope& live) {
      if (live.canvas().isNodeDragging()) live.canvas().cancelNodeDrag();
    });
  };
  return h;
}

CanvasGestureHandlers buildOutputHalfHandlers(const GestureScope& scope, const BlueprintCanvasFrame& frame,
                                              const QString& nodeId, const CanvasPortRowModel& row) {
  const QString key = row.output->key;
  CanvasGestureHandlers h;
  if (row.outputConnectable) {
    h.tap = [scope, nodeId, key](const CanvasPointer&) { scope.canvas().completeConnectionFromOutput(nodeId, key); };
  }
  // Dragging the source end of the selected wire moves that end.
  std::optional<QString> rewireId;
  if (!frame.rewiringConnection && row.singleOutputConnection &&
      row.singleOutputConnection->id == frame.selectedConnectionId) {
    rewireId = row.singleOutputConnection->id;
  }
  h.panStart = [scope, nodeId, key, rewireId](const CanvasPointer& pointer) {
    if (scope.trackpad()) return;
    if (rewireId) {
      scope.canvas().startRewireConnection(*rewireId, BlueprintConnectionEndpoint::from);
      scope.updateRewirePreview(pointer);
    } else {
      scope.canvas().startConnectionFromOutput(nodeId, key);
      scope.updatePendingPreview(pointer);
    }
  };
  h.panUpdate = [scope](const CanvasPointer& pointer, const CanvasMovement&) {
    if (scope.trackpad()) return;
    if (scope.rewiring(BlueprintConnectionEndpoint::from)) {
      scope.updateRewirePreview(pointer);
    } else {
      scope.updatePendingPreview(pointer);
    }
  };
  h.panEnd = [scope](const CanvasPointer&) {
    if (scope.trackpad()) return;
    if (scope.rewiring(BlueprintConnectionEndpoint::from)) {
      scope.finishOutputRewireAt(scope.state().rewirePointer.current());
      return;
    }
    if (const auto hit = scope.inputHit(scope.state().pendingConnectionPointer.current())) {
      scope.canvas().completeConnectionToInput(hit->nodeId, hit->portKey);
    } else {
      scope.canvas().cancelPendingConnection();
    }
  };
  h.panCancel = [scope] {
    if (scope.trackpad()) return;
    if (scope.rewiring(BlueprintConnectionEndpoint::from)) {
      scope.canvas().cancelRewireConnection();
    } else {
      scope.canvas().cancelPendingConnection();
    }
  };
  return h;
}

void tapInput(const GestureScope& scope, const QString& nodeId, const QString& key,
              const std::optional<QString>& singleConnectionId, const std::optional<QString>& constParamKey) {
  BlueprintCanvasController& canvas = scope.canvas();
  if (scope.rewiring(BlueprintConnectionEndpoint::to)) return canvas.completeRewireToInput(nodeId, key);
  const auto& pending = scope.state().pendingConnection.current();
  if (!pending && singleConnectionId) return canvas.focusConnection(*singleConnectionId);
  if (!pending || (pending->targetNodeId == nodeId && pending->targetPortKey == key)) return;
  // A wire replaces the constant typed on the card.
  if (constParamKey && canvas.canConnectToInput(nodeId, key)) {
    const BlueprintNodePtr node = scope.editor().nodeById(nodeId);
    if (node && isUsableInlineConstValue(node->params().find(*constParamKey))) {
      canvas.updateNodeParamValue(*constParamKey, nodeId, Value());
    }
  }
  canvas.completeConnectionToInput(nodeId, key);
}

CanvasGestureHandlers buildInputHalfHandlers(const GestureScope& scope, const BlueprintCanvasFrame& frame,
                                             const QString& nodeId, const CanvasPortRowModel& row) {
  const QString key = row.input->key;
  const std::optional<QString> singleId =
      row.singleInputConnection ? std::optional<QString>(row.singleInputConnection->id) : std::nullopt;
  const std::optional<QString> constParamKey = row.inlineConstParamKey;
  CanvasGestureHandlers h;
  h.tap = [scope, nodeId, key, singleId, constParamKey](const CanvasPointer&) {
    tapInput(scope, nodeId, key, singleId, constParamKey);
  };

  const bool idle = !frame.pendingConnection && !frame.rewiringConnection;
  const bool pendingHere = frame.pendingConnection && frame.pendingConnection->targetNodeId == nodeId &&
                           frame.pendingConnection->targetPortKey == key;
  // A free input (none or several wires of its kind) draws a new wire.
  if ((idle && !singleId) || pendingHere) {
    if (idle && !singleId) {
      h.panStart = [scope, nodeId, key](const CanvasPointer& pointer) {
        if (scope.trackpad()) return;
        scope.canvas().startConnectionFromInput(nodeId, key);
        scope.updatePendingPreview(pointer);
      };
    }
    h.panUpdate = [scope](const CanvasPointer& pointer, const CanvasMovement&) {
      if (!scope.trackpad() && scope.pendingFromInput()) scope.updatePendingPreview(pointer);
    };
    h.panEnd = [scope](const CanvasPointer&) {
      if (scope.trackpad() || !scope.pendingFromInput()) return;
      if (const auto hit = scope.outputHit(scope.state().pendingConnectionPointer.current())) {
        scope.canvas().completeConnectionFromOutput(hit->nodeId, hit->portKey);
      } else {
        scope.canvas().cancelPendingConnection();
      }
    };
    h.panCancel = [scope] {
      if (!scope.trackpad() && scope.pendingFromInput()) scope.canvas().cancelPendingConnection();
    };
  }
  // The one wire of an input follows the pointer from the first move: its
  // "to" end is picked up.
  if (idle && singleId) {
    const QString connectionId = *singleId;
    h.rawMove = [scope, connectionId](const CanvasPointer& pointer) {
      if (scope.rewiring(BlueprintConnectionEndpoint::from)) return;
      if (!scope.state().rewiringConnection.current()) {
        scope.canvas().startRewireConnection(connectionId, BlueprintConnectionEndpoint::to);
      }
      scope.updateRewirePreview(pointer);
    };
    h.rawUp = [scope](const CanvasPointer& pointer) {
      if (scope.rewiring(BlueprintConnectionEndpoint::to)) scope.finishInputRewireAt(scope.canvasPoint(pointer));
    };
    h.rawCancel = [scope] {
      if (scope.rewiring(BlueprintConnectionEndpoint::to)) scope.canvas().cancelRewireConnection();
    };
  }
  return h;
}

// The port half of a card row under `point`: the row's band split at the card's centre.
std::optional<std::pair<const CanvasPortRowModel*, bool>> portHalfAt(const BlueprintNodeCardModel& card,
                                                                     QPointF point) {
  const double top = card.box.top() + card.titleHeight;
  if (point.y() < top) return std::nullopt;
  const auto index = static_cast<size_t>((point.y() - top) / kCanvasPortRowHeight);
  if (index >= card.rows.size()) return std::nullopt;
  const bool output = point.x() >= card.box.center().x();
  return std::make_pair(&card.rows[index], output);
}

void appendCardTargets(CanvasGestureTargets& targets, const GestureScope& scope, const BlueprintCanvasFrame& frame,
                       QPointF point) {
  const auto nodeId = hitTestNodeId(frame, point);
  if (!nodeId) return;
  const auto card = std::find_if(frame.cards.rbegin(), frame.cards.rend(),
                                 [&](const BlueprintNodeCardModel& c) { return c.node && c.node->id() == *nodeId; });
  if (card == frame.cards.rend()) return;
  if (const auto half = portHalfAt(*card, point)) {
    const CanvasPortRowModel& row = *half->first;
    if (half->second && row.output) targets.push_back(buildOutputHalfHandlers(scope, frame, *nodeId, row));
    if (!half->second && row.input) targets.push_back(buildInputHalfHandlers(scope, frame, *nodeId, row));
  }
  targets.push_back(buildCardHandlers(scope, *card));
}

CanvasGestureHandlers buildResizeZoneHandlers(const GestureScope& scope, const QString& groupId,
                                              const CanvasGroupResizeHotzone& zone) {
  const auto resizingThis = [scope, groupId] { return scope.state().resizingCanvasGroupId.current() == groupId; };
  CanvasGestureHandlers h;
  h.cursor = zone.cursor;
  h.panStart = [scope, groupId, handle = zone.handle](const CanvasPointer&) {
    if (scope.trackpad() || isCanvasPanPressed() || scope.state().pendingConnection.current() ||
        scope.state().rewiringConnection.current()) {
      return;
    }
    scope.editor().startCanvasGroupResize(groupId, handle);
  };
  h.panUpdate = [scope, resizingThis](const CanvasPointer&, const CanvasMovement& movement) {
    if (!scope.trackpad() && resizingThis()) scope.editor().updateCanvasGroupResize(movement.canvas);
  };
  h.panEnd = [scope, resizingThis](const CanvasPointer&) {
    if (!scope.trackpad() && resizingThis()) scope.editor().commitCanvasGroupResize();
  };
  h.panCancel = [scope, resizingThis] {
    if (!scope.trackpad() && resizingThis()) scope.editor().cancelCanvasGroupResize();
  };
  return h;
}

CanvasGestureHandlers buildGroupTitleHandlers(const GestureScope& scope, const BlueprintCanvasFrame& frame,
                                              const CanvasGroupVisual& visual) {
  const QString groupId = visual.group.id;
  const auto draggingThis = [scope, groupId] { return scope.editor().draggingCanvasGroupId() == groupId; };
  CanvasGestureHandlers h;
  h.cursor = Qt::SizeAllCursor;
  QStringList members;
  if (frame.cache) {
    members = inDocumentOrder(frame.document.get(),
                              resolveDragNodeIdsForCanvasGroup(*frame.cache, visual.group, visual.rect));
  }
  h.panStart = [scope, groupId, members](const CanvasPointer&) {
    if (scope.trackpad() || isCanvasPanPressed() || scope.state().pendingConnection.current() ||
        scope.state().rewiringConnection.current()) {
      return;
    }
    scope.canvas().startNodeDrag(members, groupId);
  };
  h.panUpdate = [scope, draggingThis](const CanvasPointer&, const CanvasMovement& movement) {
    if (scope.trackpad()) return;
    // The pan offset is in view pixels, whatever the zoom.
    if (isCanvasPanPressed()) return scope.canvas().panCanvas(movement.view);
    if (draggingThis()) scope.canvas().updateNodeDragOffset(movement.canvas);
  };
  h.panEnd = [scope, groupId, draggingThis](const CanvasPointer&) {
    if (scope.trackpad()) return;
    if (isCanvasPanPressed()) {
      scope.canvas().commitCanvasPanOffset();
    } else if (draggingThis()) {
      scope.canvas().commitNodeDrag();
      scope.editor().selectCanvasGroup(groupId);
    }
  };
  h.panCancel = [scope, draggingThis] {
    if (!scope.trackpad() && draggingThis()) scope.canvas().cancelNodeDrag();
  };
  return h;
}

CanvasGestureHandlers buildGroupFrameHandlers(const GestureScope& scope, const BlueprintCanvasGroup& group) {
  const QString groupId = group.id;
  CanvasGestureHandlers h;
  h.tap = [scope, groupId](const CanvasPointer&) { scope.editor().selectCanvasGroup(groupId); };
  // A plain group has no double tap, so its taps are not delayed.
  if (group.composite) {
    h.doubleTap = [scope, groupId](const CanvasPointer&) { scope.editor().enterCanvasGroup(groupId); };
  }
  h.secondaryTapDown = [scope, group](const CanvasPointer& pointer) {
    if (scope.body->menus()) scope.openMenu(pointer, buildGroupContextMenuItems(scope.canvas(), group, scope.body));
  };
  return h;
}

void appendGroupTargets(CanvasGestureTargets& targets, const GestureScope& scope, const BlueprintCanvasFrame& frame,
                        QPointF point) {
  const auto visual = hitTestGroupVisual(point, frame.groupVisuals);
  if (!visual) return;
  // The zones lie on top of the frame; the last one built is the topmost.
  const auto zones = buildCanvasGroupResizeHotzones(*visual);
  const auto zone = std::find_if(zones.rbegin(), zones.rend(),
                                 [&](const CanvasGroupResizeHotzone& z) { return rectContainsHalfOpen(z.rect, point); });
  if (zone != zones.rend()) targets.push_back(buildResizeZoneHandlers(scope, visual->group.id, *zone));
  if (isPointOnCanvasGroupTitle(point, *visual)) targets.push_back(buildGroupTitleHandlers(scope, frame, *visual));
  targets.push_back(buildGroupFrameHandlers(scope, visual->group));
}

}  // namespace

bool isAdditiveSelectionPressed() {
  const Qt::KeyboardModifiers additive = Qt::ShiftModifier | Qt::ControlModifier | Qt::MetaModifier;
  return (QGuiApplication::keyboardModifiers() & additive) != Qt::KeyboardModifiers();
}

std::optional<QPointF> globalToCanvasPosition(const BlueprintCanvasBody& body, QPointF global) {
  if (body.width() <= 0 || body.height() <= 0) return std::nullopt;
  const QPointF view = body.mapFromGlobal(global);
  return screenToCanvas(body.liveOffset(), view, body.canvas().editor().state().zoom.current());
}

CanvasGestureTargets canvasElementTargetsAt(BlueprintCanvasBody& body, QPointF point) {
  const BlueprintCanvasFrame& frame = body.frame();
  CanvasGestureTargets targets;
  if (!frame.document) return targets;
  const GestureScope scope{&body};
  appendCardTargets(targets, scope, frame, point);
  // Groups take nothing while new ones are drawn.
  if (!frame.groupCreateMode) appendGroupTargets(targets, scope, frame, point);
  return targets;
}

void commitCurrentNodeDrag(BlueprintCanvasBody& body) {
  BlueprintCanvasController& canvas = body.canvas();
  BlueprintController& editor = canvas.editor();
  const QSet<QString> dragged = editor.nodeDragPreviewIds();
  if (dragged.isEmpty()) return;
  const std::optional<QString> single = dragged.size() == 1 ? std::optional<QString>(*dragged.begin()) : std::nullopt;
  const QPointF offset = editor.syncDraggingNodeOffset();
  const BlueprintCanvasFrame& frame = body.frame();
  const QRectF bounds = frame.cache ? resolveSpecificNodeBounds(*frame.cache, offset, dragged) : QRectF();

  QSet<QString> sourceGroupIds;
  for (const auto& group : frame.visibleGroups) {
    if (group.collapsed) continue;
    if (std::any_of(group.nodeIds.begin(), group.nodeIds.end(), [&](const QString& id) { return dragged.contains(id); })) {
      sourceGroupIds.insert(group.id);
    }
  }
  std::vector<CanvasGroupVisual> expanded;
  std::copy_if(frame.groupVisuals.begin(), frame.groupVisuals.end(), std::back_inserter(expanded),
               [](const CanvasGroupVisual& visual) { return !visual.group.collapsed; });
  const auto target = resolveDropGroupIdForNodeBounds(expanded, bounds);

  canvas.commitNodeDragToCanvasGroup(sourceGroupIds, target);
  // The property panel shows the one node that was moved.
  if (single) canvas.selectNode(*single);
}

std::optional<BlueprintConnectionEndpoint> hitTestNodeOwnedConnectionEndpoint(QPointF point,
                                                                              const BlueprintNodeInstance& node,
                                                                              const BlueprintNodeSchema* schema,
                                                                              const BlueprintConnection* connection,
                                                                              double zoom) {
  if (!schema || !connection) return std::nullopt;
  const double radius = kNodeOwnedEndpointRadius / zoom;
  const auto near = [&](const BlueprintPortSchemaList& ports, const QString& key, bool output) {
    for (size_t i = 0; i < ports.size(); ++i) {
      if (ports[i]->key != key) continue;
      return QLineF(point, resolvePortAnchor(node, static_cast<int>(i), output)).length() <= radius;
    }
    return false;
  };
  if (connection->fromNodeId == node.id() && near(schema->outputs, connection->fromPortKey, true)) {
    return BlueprintConnectionEndpoint::from;
  }
  if (connection->toNodeId == node.id() && near(schema->inputs, connection->toPortKey, false)) {
    return BlueprintConnectionEndpoint::to;
  }
  return std::nullopt;
}

QRectF resolveSpecificNodeBounds(const BlueprintCanvasBodyCache& cache, QPointF offset, const QSet<QString>& nodeIds) {
  std::optional<QRectF> bounds;
  for (const QString& id : nodeIds) {
    const auto found = cache.nodeRectById.constFind(id);
    if (found == cache.nodeRectById.constEnd()) continue;
    const QRectF rect = found->translated(offset);
    bounds = bounds ? bounds->united(rect) : rect;
  }
  return bounds.value_or(QRectF());
}

std::optional<QString> resolveDropGroupIdForNodeBounds(const std::vector<CanvasGroupVisual>& visuals,
                                                       const QRectF& bounds) {
  std::optional<QString> best;
  double bestArea = 0;
  // Backwards, equal areas replacing: a tie goes to the first in document order.
  for (auto it = visuals.rbegin(); it != visuals.rend(); ++it) {
    if (!rectsOverlapStrictly(it->rect, bounds)) continue;
    const QRectF overlap = it->rect.intersected(bounds);
    const double area = overlap.width() * overlap.height();
    if (area >= bestArea) {
      bestArea = area;
      best = it->group.id;
    }
  }
  return best;
}

}  // namespace kw
