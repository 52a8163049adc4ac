#include "pages/blueprint/blueprint_canvas/input/blueprint_canvas_input.h"

#include "foundation/async.h"
#include "kit/widgets/menus/context_menu_host.h"
#include "pages/blueprint/blueprint_canvas/blueprint_canvas_body.h"
#include "pages/blueprint/blueprint_canvas/input/blueprint_canvas_context_menus.h"
#include "pages/blueprint/blueprint_canvas/blueprint_canvas_controller.h"
#include "pages/blueprint/blueprint_canvas/blueprint_canvas_page.h"
#include "pages/blueprint/blueprint_canvas/input/blueprint_canvas_gesture_router.h"
#include "pages/blueprint/blueprint_canvas/painting/blueprint_canvas_group_panel.h"
#include "pages/blueprint/blueprint_canvas/frame/blueprint_canvas_hit_tests.h"
#include "pages/blueprint/blueprint_canvas/input/blueprint_node_card_gestures.h"
#include "pages/blueprint/blueprint_canvas/canvas_pan_cursor.h"

#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QNativeGestureEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace kw {

namespace {

// Each 240 eighths of a degree of wheel turn scale the zoom by e, held to e^±0.35 an event.
constexpr double kWheelZoomDivisor = 240;
constexpr double kWheelZoomMaxExponent = 0.35;
constexpr double kPinchZoomDeadband = 0.001;

bool isPrimaryModifier(Qt::KeyboardModifiers modifiers) {
  // Control and Meta (Command) both count on every platform.
  return modifiers.testAnyFlags(Qt::ControlModifier | Qt::MetaModifier);
}

bool isWheelZoomModifier(Qt::KeyboardModifiers modifiers) {
  return modifiers.testAnyFlags(Qt::AltModifier | Qt::MetaModifier);
}

bool carriesNodeSchema(const QMimeData* mime) {
  return mime && mime->hasFormat(QString::fromLatin1(kBlueprintNodeSchemaMimeType));
}

}  // namespace

std::optional<CanvasKeyAction> resolveCanvasKeyAction(const CanvasKeyInput& in) {
  if (in.key == Qt::Key_Space) return CanvasKeyAction::panHotkey;
  if (in.key == Qt::Key_Escape) {
    return in.groupCreateMode ? std::optional(CanvasKeyAction::cancelGroupCreate) : std::nullopt;
  }
  if (in.isRelease) return std::nullopt;
  if (in.key == Qt::Key_Delete || in.key == Qt::Key_Backspace) {
    return in.textEditing ? std::nullopt : std::optional(CanvasKeyAction::deleteSelection);
  }
  if (!isPrimaryModifier(in.modifiers)) return std::nullopt;
  switch (in.key) {
    case Qt::Key_Z:
      return in.modifiers.testFlag(Qt::ShiftModifier) ? CanvasKeyAction::redo : CanvasKeyAction::undo;
    case Qt::Key_Y:
      return CanvasKeyAction::redo;
    case Qt::Key_S:
      if (in.isAutoRepeat) return CanvasKeyAction::swallow;
      return in.textEditing ? std::nullopt : std::optional(CanvasKeyAction::save);
    case Qt::Key_C:
      return in.textEditing ? std::nullopt : std::optional(CanvasKeyAction::copy);
    case Qt::Key_V:
      return in.textEditing ? std::nullopt : std::optional(CanvasKeyAction::paste);
    case Qt::Key_G:
      return in.textEditing ? std::nullopt : std::optional(CanvasKeyAction::toggleGroupCreate);
    default:
      return std::nullopt;
  }
}

// The router and what the pointer hovers over, for the cursor.
struct BlueprintCanvasInput::Router {
  CanvasGestureRouter gestures;
  QPointF hoverView;
  Lifetime lifetime;
};

BlueprintCanvasInput::BlueprintCanvasInput(BlueprintCanvasBody& body)
    : body_(&body), router_(std::make_unique<Router>()) {
  ensureCanvasPanKeyboardHookInstalled();
  auto refreshCursor = [this](const auto&) { body_->setCursor(cursorAt(router_->hoverView)); };
  canvasPanHotkeyPressed().changes(refreshCursor, router_->lifetime);
  body.canvas().editor().state().isCanvasGroupCreateMode.changes(refreshCursor, router_->lifetime);
}

BlueprintCanvasInput::~BlueprintCanvasInput() { router_->lifetime.release(); }

CanvasPointer BlueprintCanvasInput::pointerAt(QPointF view, QPointF global) {
  return {view, screenToCanvas(body_->liveOffset(), view, body_->frame().zoom), global};
}

// ---- Pointer routing --------------------------------------------------------------

void BlueprintCanvasInput::mousePress(QMouseEvent* event) {
  if (!body_->hasFocus()) body_->setFocus(Qt::MouseFocusReason);
  event->accept();
  if (router_->gestures.active()) return;  // a second button during a gesture changes nothing
  const CanvasPointer pointer = pointerAt(event->position(), event->globalPosition());
  CanvasGestureTargets targets = canvasElementTargetsAt(*body_, pointer.canvas);
  targets.push_back(backgroundHandlers());
  router_->gestures.press(event->button(), pointer, std::move(targets));
}

void BlueprintCanvasInput::mouseDoubleClick(QMouseEvent* event) {
  // Qt turns the second press of a quick pair into a double click; the
  // router counts double taps on its own clock.
  mousePress(event);
}

void BlueprintCanvasInput::mouseMove(QMouseEvent* event) {
  router_->hoverView = event->position();
  if (!router_->gestures.active()) {
    body_->setCursor(cursorAt(event->position()));
    return;
  }
  event->accept();
  if (!(event->buttons() & Qt::LeftButton)) {  // the release went elsewhere
    cancelGesture();
    return;
  }
  router_->gestures.move(pointerAt(event->position(), event->globalPosition()), body_->frame().zoom);
}

void BlueprintCanvasInput::mouseRelease(QMouseEvent* event) {
  if (!router_->gestures.active() || event->button() != Qt::LeftButton) return;
  event->accept();
  const CanvasPointer pointer = pointerAt(event->position(), event->globalPosition());
  router_->gestures.release(pointer);
  body_->setCursor(cursorAt(pointer.view));
}

void BlueprintCanvasInput::cancelGesture() { router_->gestures.cancel(); }

Qt::CursorShape BlueprintCanvasInput::cursorAt(QPointF viewPoint) {
  if (body_->canvas().editor().state().isCanvasGroupCreateMode.current()) return Qt::CrossCursor;
  if (canvasPanHotkeyPressed().current()) return Qt::OpenHandCursor;
  const CanvasPointer pointer = pointerAt(viewPoint, {});
  for (const CanvasGestureHandlers& h : canvasElementTargetsAt(*body_, pointer.canvas)) {
    if (h.cursor) return *h.cursor;
  }
  return Qt::ArrowCursor;
}

// ---- The background -----------------------------------------------------------------

CanvasGestureHandlers BlueprintCanvasInput::backgroundHandlers() {
  CanvasGestureHandlers h;
  h.tapDown = [this](const CanvasPointer& p) { backgroundTapDown(p.canvas); };
  h.tapUp = [this](const CanvasPointer& p) { backgroundTapUp(p.canvas); };
  h.secondaryTapDown = [this](const CanvasPointer& p) { backgroundSecondaryTapDown(p); };
  h.panStart = [this](const CanvasPointer& p) { backgroundPanStart(p.canvas); };
  h.panUpdate = [this](const CanvasPointer& p, const CanvasMovement& m) { backgroundPanUpdate(p.canvas, m); };
  h.panEnd = [this](const CanvasPointer&) { backgroundPanEnd(); };
  h.panCancel = [this] { backgroundPanCancel(); };
  return h;
}

void BlueprintCanvasInput::backgroundTapDown(QPointF p) {
  BlueprintCanvasController& canvas = body_->canvas();
  BlueprintController& editor = canvas.editor();
  const BlueprintState& s = editor.state();
  if (s.isCanvasGroupCreateMode.current() || isCanvasPanPressed()) return;
  const BlueprintCanvasFrame& f = body_->frame();
  const std::optional<QString> node = hitTestNodeId(f, p);
  const std::optional<CanvasGroupVisual> group = hitTestGroupVisual(p, f.groupVisuals);
  const std::optional<QString> connection = hitTestConnection(p, f.lineSets.hitTestLines, f.zoom);
  const auto rewire = s.rewiringConnection.current();
  const auto pending = s.pendingConnection.current();
  if (!pending && !rewire) {
    if (connection) {
      canvas.focusConnection(*connection);
    } else if (!node && !group) {
      canvas.selectConnection(QString());
      canvas.selectNode(std::nullopt);
    }
    return;
  }
  // A port that can take the free end finishes the wire itself.
  const bool endsOnInput =
      rewire ? rewire->endpoint == BlueprintConnectionEndpoint::to : !pending->sourceNodeId.isEmpty();
  const bool portTakesIt = endsOnInput ? hitTestInputPort(p, f, canvasInputPortAccepts(canvas)).has_value()
                                       : hitTestOutputPort(p, f, canvasOutputPortAccepts(canvas)).has_value();
  if (portTakesIt) return;
  if (!node && !group && connection) return;
  if (rewire) {
    canvas.cancelRewireConnection();
  } else {
    canvas.cancelPendingConnection();
  }
  if (node) {
    canvas.selectConnection(QString());
    canvas.selectNode(*node);
  } else if (group) {
    editor.selectCanvasGroup(group->group.id);
  }
}

void BlueprintCanvasInput::backgroundTapUp(QPointF p) {
  BlueprintController& editor = body_->canvas().editor();
  const BlueprintState& s = editor.state();
  if (s.isCanvasGroupCreateMode.current() || isCanvasPanPressed()) return;
  if (s.pendingConnection.current() || s.rewiringConnection.current()) return;
  const BlueprintCanvasFrame& f = body_->frame();
  if (hitTestNodeId(f, p)) return;
  if (const auto group = hitTestGroupVisual(p, f.groupVisuals)) editor.selectCanvasGroup(group->group.id);
}

void BlueprintCanvasInput::backgroundSecondaryTapDown(const CanvasPointer& pointer) {
  BlueprintCanvasController& canvas = body_->canvas();
  const BlueprintCanvasFrame& f = body_->frame();
  const QPointF p = pointer.canvas;
  if (hitTestNodeId(f, p) || hitTestGroupVisual(p, f.groupVisuals)) return;  // their own menus
  const std::optional<QString> connection = hitTestConnection(p, f.lineSets.hitTestLines, f.zoom);
  std::vector<ContextMenuItem> items;
  if (!connection) {
    canvas.selectConnection(QString());
    items = buildCanvasContextMenuItems(canvas);
  } else {
    canvas.focusConnection(*connection);
    const std::optional<BlueprintConnection> found = canvas.editor().connectionById(*connection);
    if (!found) return;  // gone in between
    items = buildConnectionContextMenuItems(canvas, *found);
  }
  ContextMenuHost* host = body_->menus();
  if (!host) return;
  auto showing = host->showAt(pointer.global.toPoint(), std::move(items));
  (void)showing;  // runs on; the host drops it when it goes
}

void BlueprintCanvasInput::backgroundPanStart(QPointF p) {
  BlueprintCanvasController& canvas = body_->canvas();
  const BlueprintState& s = canvas.editor().state();
  if (trackpadPanZoomActive_ || s.pendingConnection.current() || isCanvasPanPressed()) return;
  if (s.isCanvasGroupCreateMode.current()) {
    canvas.startCanvasGroupCreateDrag(p);
    return;
  }
  if (s.rewiringConnection.current()) {
    canvas.updateRewireConnectionPreview(p);
    return;
  }
  const BlueprintCanvasFrame& f = body_->frame();
  if (hitTestNodeId(f, p)) return;  // the card drags
  if (const auto visual = hitTestGroupVisual(p, f.groupVisuals)) {
    if (isPointOnCanvasGroupResizeHotzone(p, *visual)) return;  // the hot zone resizes
    if (isPointOnCanvasGroupTitle(p, *visual)) {
      if (!f.cache) return;
      const QSet<QString> moving = resolveDragNodeIdsForCanvasGroup(*f.cache, visual->group, visual->rect);
      QStringList ids;  // in the group's order: a drop appends them in it
      for (const QString& id : visual->group.nodeIds) {
        if (moving.contains(id) && !ids.contains(id)) ids.append(id);
      }
      canvas.startNodeDrag(ids, visual->group.id);
      return;
    }
  }
  if (hitTestConnection(p, f.lineSets.hitTestLines, f.zoom)) return;
  canvas.startCanvasSelection(p);
}

void BlueprintCanvasInput::backgroundPanUpdate(QPointF p, const CanvasMovement& movement) {
  BlueprintCanvasController& canvas = body_->canvas();
  BlueprintController& editor = canvas.editor();
  const BlueprintState& s = editor.state();
  if (trackpadPanZoomActive_ || s.pendingConnection.current()) return;
  if (isCanvasPanPressed()) {
    canvas.panCanvas(movement.view);
  } else if (editor.draggingCanvasGroupId()) {
    // The drag offset is in canvas units, so the group follows the pointer at every zoom.
    canvas.updateNodeDragOffset(movement.canvas);
  } else if (s.isCanvasGroupCreateMode.current()) {
    canvas.updateCanvasGroupCreateDrag(p);
  } else if (s.rewiringConnection.current()) {
    canvas.updateRewireConnectionPreview(p);
  } else if (s.selectionRect.current()) {
    canvas.updateCanvasSelection(p);
  }
}

void BlueprintCanvasInput::backgroundPanEnd() {
  BlueprintCanvasController& canvas = body_->canvas();
  BlueprintController& editor = canvas.editor();
  const BlueprintState& s = editor.state();
  if (trackpadPanZoomActive_) return;
  if (isCanvasPanPressed()) {
    canvas.commitCanvasPanOffset();
  } else if (const std::optional<QString> group = editor.draggingCanvasGroupId()) {
    canvas.commitNodeDrag();
    editor.selectCanvasGroup(*group);
  } else if (s.isCanvasGroupCreateMode.current()) {
    canvas.finishCanvasGroupCreateDrag();
  } else if (const auto rewire = s.rewiringConnection.current()) {
    const std::optional<QPointF> q = s.rewirePointer.current();
    const BlueprintCanvasFrame& f = body_->frame();
    if (q && rewire->endpoint == BlueprintConnectionEndpoint::to) {
      if (const auto hit = hitTestInputPort(*q, f, canvasInputPortAccepts(canvas))) {
        canvas.completeRewireToInput(hit->nodeId, hit->portKey);
        return;
      }
    } else if (q) {
      if (const auto hit = hitTestOutputPort(*q, f, canvasOutputPortAccepts(canvas))) {
        canvas.completeRewireToOutput(hit->nodeId, hit->portKey);
        return;
      }
    }
    canvas.cancelRewireConnection();
  } else if (s.selectionRect.current()) {
    canvas.finishCanvasSelection();
  }
}

void BlueprintCanvasInput::backgroundPanCancel() {
  BlueprintCanvasController& canvas = body_->canvas();
  BlueprintController& editor = canvas.editor();
  canvas.commitCanvasPanOffset();
  if (editor.draggingCanvasGroupId()) {
    canvas.cancelNodeDrag();
  } else if (editor.state().isCanvasGroupCreateMode.current()) {
    canvas.clearCanvasGroupCreateDragPreview();
  } else if (!editor.state().rewiringConnection.current()) {
    canvas.clearCanvasSelection();
  } else {
    canvas.cancelRewireConnection();
  }
}

// ---- Wheel and touchpad ----------------------------------------------------------------

void BlueprintCanvasInput::wheel(QWheelEvent* event) {
  event->accept();
  BlueprintCanvasController& canvas = body_->canvas();
  const QPoint angle = event->angleDelta();
  const QPoint pixels = event->pixelDelta();
  if (isWheelZoomModifier(event->modifiers())) {
    // X11 turns a wheel with Alt held into a horizontal one: read whichever axis moved.
    const int steps = angle.y() != 0 ? angle.y() : angle.x();
    if (steps == 0) return;
    const double dy = -steps;  // positive when scrolling down
    const double factor = std::exp(std::clamp(-dy / kWheelZoomDivisor, -kWheelZoomMaxExponent, kWheelZoomMaxExponent));
    canvas.zoomCanvasAt(event->position(), body_->frame().zoom * factor);
    return;
  }
  if (!pixels.isNull()) {
    canvas.panCanvas(QPointF(pixels));  // a touchpad scrolls both ways
  } else if (angle.y() != 0) {
    canvas.panCanvas(QPointF(0, angle.y()));
  } else {
    return;
  }
  canvas.commitCanvasPanOffset();
}

bool BlueprintCanvasInput::nativeGesture(QNativeGestureEvent* event) {
  BlueprintCanvasController& canvas = body_->canvas();
  switch (event->gestureType()) {
    case Qt::BeginNativeGesture:
      trackpadPanZoomActive_ = true;
      lastPanZoomScale_ = 1.0;
      canvas.clearCanvasSelection();
      canvas.clearCanvasGroupCreateDragPreview();
      if (canvas.isNodeDragging()) canvas.cancelNodeDrag();
      if (!body_->hasFocus()) body_->setFocus(Qt::OtherFocusReason);
      return true;
    case Qt::PanNativeGesture:
      if (!event->delta().isNull()) canvas.panCanvas(event->delta());
      return true;
    case Qt::ZoomNativeGesture: {
      // Qt reports each step's change; the scale since the gesture began is their product.
      const double previous = lastPanZoomScale_ > 0 ? lastPanZoomScale_ : 1.0;
      const double scale = previous * (1.0 + event->value());
      lastPanZoomScale_ = scale;
      const double ratio = scale / previous;
      if (std::abs(ratio - 1.0) > kPinchZoomDeadband) {
        canvas.zoomCanvasAt(event->position(), ratio * canvas.editor().state().zoom.current());
      }
      return true;
    }
    case Qt::EndNativeGesture:
      trackpadPanZoomActive_ = false;
      lastPanZoomScale_ = 1.0;
      canvas.commitCanvasPanOffset();
      return true;
    default:
      return false;
  }
}

// ---- Focus and keys ------------------------------------------------------------------------

void BlueprintCanvasInput::focusIn() { syncCanvasPanHotkeyPressedFromKeyboard(true); }

void BlueprintCanvasInput::focusOut() {
  cancelGesture();  // the pointer's capture is lost with the focus
  if (canvasPanHotkeyPressed().current()) body_->canvas().commitCanvasPanOffset();
  setCanvasPanHotkeyPressed(false);
}

std::optional<CanvasKeyAction> BlueprintCanvasInput::keyActionFor(QKeyEvent* event) const {
  return resolveCanvasKeyAction(
      {.key = event->key(),
       .modifiers = event->modifiers(),
       .isRelease = event->type() == QEvent::KeyRelease,
       .isAutoRepeat = event->isAutoRepeat(),
       .textEditing = isTextEditingFocused(),
       .groupCreateMode = body_->canvas().editor().state().isCanvasGroupCreateMode.current()});
}

bool BlueprintCanvasInput::overridesShortcut(QKeyEvent* event) { return keyActionFor(event).has_value(); }

bool BlueprintCanvasInput::key(QKeyEvent* event) {
  const std::optional<CanvasKeyAction> action = keyActionFor(event);
  if (!action) return false;
  event->accept();
  BlueprintCanvasController& canvas = body_->canvas();
  switch (*action) {
    case CanvasKeyAction::panHotkey: {
      // X11 repeats a held key as release and press pairs, both marked.
      const bool down = event->type() == QEvent::KeyPress || event->isAutoRepeat();
      setCanvasPanHotkeyPressed(down);
      if (!down) canvas.commitCanvasPanOffset();
      break;
    }
    case CanvasKeyAction::deleteSelection:
      canvas.removeCurrentSelection();
      break;
    case CanvasKeyAction::undo:
      canvas.undoGraphEdit();
      break;
    case CanvasKeyAction::redo:
      canvas.redoGraphEdit();
      break;
    case CanvasKeyAction::swallow:
      break;
    case CanvasKeyAction::save:
      spawn(BlueprintCanvasPage::saveActiveBlueprintFromToolbar(&canvas.editor(), QPointer<QWidget>(body_)));
      break;
    case CanvasKeyAction::copy:
      canvas.copySelectedNodes();
      break;
    case CanvasKeyAction::paste:
      canvas.pasteClipboardNodes();
      break;
    case CanvasKeyAction::toggleGroupCreate:
      canvas.toggleCanvasGroupCreateMode();
      break;
    case CanvasKeyAction::cancelGroupCreate:
      canvas.editor().cancelCanvasGroupCreateMode();
      break;
  }
  return true;
}

// ---- Drop of a node type -----------------------------------------------------------------------

bool BlueprintCanvasInput::acceptsDrag(QDragMoveEvent* event) const { return carriesNodeSchema(event->mimeData()); }

void BlueprintCanvasInput::drop(QDropEvent* event) {
  if (!carriesNodeSchema(event->mimeData())) {
    event->ignore();
    return;
  }
  BlueprintCanvasController& canvas = body_->canvas();
  const BlueprintDocumentPtr document = canvas.activeBlueprint();
  if (!document || BlueprintController::isProtectedRuntimeDocument(*document)) {
    event->ignore();
    return;
  }
  const QString schemaId =
      QString::fromUtf8(event->mimeData()->data(QString::fromLatin1(kBlueprintNodeSchemaMimeType))).trimmed();
  // The dragged image's top-left stays at the pointer: the node's top-left lands there.
  const QPointF point = screenToCanvas(body_->liveOffset(), event->position(), body_->frame().zoom);
  canvas.addNodeFromDropSchema(schemaId, point);
  event->acceptProposedAction();
}

}  // namespace kw
