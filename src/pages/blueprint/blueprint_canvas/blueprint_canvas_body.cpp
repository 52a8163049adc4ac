#include "pages/blueprint/blueprint_canvas/blueprint_canvas_body.h"

#include "blueprint_app/services/blueprint_workspace_service.h"
#include "common/i18n/translation.h"
#include "kit/style/kit_color.h"
#include "kit/style/kit_font.h"
#include "foundation/service_registry.h"
#include "kit/style/screen_colors.h"
#include "pages/blueprint/blueprint_canvas/blueprint_canvas_controller.h"
#include "pages/blueprint/blueprint_canvas/painting/blueprint_canvas_grid.h"
#include "pages/blueprint/blueprint_canvas/painting/blueprint_canvas_group_panel.h"
#include "pages/blueprint/blueprint_canvas/input/blueprint_canvas_input.h"
#include "pages/blueprint/blueprint_canvas/painting/blueprint_canvas_minimap.h"
#include "pages/blueprint/blueprint_canvas/painting/blueprint_canvas_still_layer.h"
#include "pages/blueprint/blueprint_canvas/painting/blueprint_connection_painter.h"
#include "pages/blueprint/blueprint_canvas/painting/blueprint_inline_const_fields.h"
#include "pages/blueprint/blueprint_canvas/frame/blueprint_node_card_build.h"
#include "pages/blueprint/blueprint_canvas/painting/blueprint_node_card_painter.h"
#include "pages/blueprint/blueprint_canvas/painting/blueprint_protected_overlay.h"
#include "services/settings/config_service.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QToolTip>

namespace kw {

namespace {

constexpr QRgb kCanvasBackground = kitDarkRgb(KitColorRole::pageBackground);
constexpr double kMiniMapWidth = 188;
constexpr double kMiniMapHeight = 128;
constexpr double kMiniMapInset = 8;

}  // namespace

BlueprintCanvasBody::BlueprintCanvasBody(BlueprintCanvasController& canvas, DashFlowTicker& ticker,
                                         ContextMenuHost* menus, QWidget* parent)
    : QWidget(parent),
      canvas_(&canvas),
      ticker_(&ticker),
      menus_(menus),
      cardPainter_(std::make_unique<BlueprintNodeCardPainter>()),
      connectionPainter_(std::make_unique<BlueprintConnectionPainter>()),
      stillLayer_(std::make_unique<BlueprintCanvasStillLayer>()),
      inlineFields_(std::make_unique<BlueprintInlineConstFields>(canvas, this)),
      input_(std::make_unique<BlueprintCanvasInput>(*this)) {
  setObjectName(QStringLiteral("blueprint_canvas_focus"));
  setFocusPolicy(Qt::StrongFocus);
  setAcceptDrops(true);
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_AcceptTouchEvents, false);
  miniMap_ = new BlueprintCanvasMiniMap(canvas, this);
  miniMap_->trackpadPanZoomActive = [this] { return input_->trackpadPanZoomActive(); };
  overlay_ = new BlueprintProtectedOverlay(this);
  overlay_->hide();
  subscribe();
}

BlueprintCanvasBody::~BlueprintCanvasBody() { lifetime_.release(); }

void BlueprintCanvasBody::subscribe() {
  BlueprintController& editor = canvas_->editor();
  editor.updates().subscribe(
      [this](const QSet<QString>& ids) {
        if (ids.contains(BlueprintController::kCanvas)) markFrameDirty();
      },
      lifetime_);
  auto dirty = [this](const auto&) { markFrameDirty(); };
  BlueprintState& s = editor.state();
  s.openedBlueprintIds.changes(dirty, lifetime_);
  s.activeBlueprintId.changes(dirty, lifetime_);
  s.selectedNodeIds.changes(dirty, lifetime_);
  s.selectedCanvasGroupId.changes(dirty, lifetime_);
  s.canvasGroupScopeStack.changes(dirty, lifetime_);
  s.selectedConnectionId.changes(dirty, lifetime_);
  s.connectionDisplayMode.changes(dirty, lifetime_);
  s.selectionRect.changes(dirty, lifetime_);
  s.isCanvasGroupCreateMode.changes(dirty, lifetime_);
  s.canvasGroupCreateRect.changes(dirty, lifetime_);
  s.pendingConnection.changes(dirty, lifetime_);
  s.rewiringConnection.changes(dirty, lifetime_);
  s.zoom.changes(dirty, lifetime_);
  s.canvasOffset.changes(dirty, lifetime_);
  s.draggingNodeIds.changes(dirty, lifetime_);
  s.resizingCanvasGroupId.changes(dirty, lifetime_);
  s.canvasGroupResizeEdges.changes(dirty, lifetime_);
  s.compileErrorConnectionIds.changes(dirty, lifetime_);
  s.compileErrorNodeIds.changes(dirty, lifetime_);
  s.compileErrorPulseOn.changes(dirty, lifetime_);
  // The free end of a wire moves with the pointer: only the preview follows.
  auto pointerMoved = [this](const auto&) {
    pointersDirty_ = true;
    update();
  };
  s.pendingConnectionPointer.changes(pointerMoved, lifetime_);
  s.rewirePointer.changes(pointerMoved, lifetime_);
  editor.workspaceService().versionValue().changes(dirty, lifetime_);
  editor.dirtyRevision().changes(dirty, lifetime_);
  if (kw::isRegistered<ConfigService>()) kw::find<ConfigService>().appLocaleId().changes(dirty, lifetime_);

  // These move on every pointer event: a repaint, never a rebuild.
  auto repaint = [this](const auto&) {
    syncChildren();
    update();
  };
  editor.canvasOffsetNotifier().changes(repaint, lifetime_);
  editor.nodeDragOffsetNotifier().changes(repaint, lifetime_);
  // A drag's start and end split the wires anew: those of dragged nodes move.
  editor.nodeDragPreviewIdsNotifier().changes(dirty, lifetime_);
  editor.draggingCanvasGroupIdNotifier().changes(repaint, lifetime_);
  ticker_->ticks().subscribe([this] { update(); }, lifetime_);
}

void BlueprintCanvasBody::markFrameDirty() {
  frameDirty_ = true;
  update();
}

QPointF BlueprintCanvasBody::liveOffset() const { return canvas_->editor().canvasOffsetNotifier().current(); }

QSet<QString> BlueprintCanvasBody::dragIds() const {
  // The controller's preview set moves with the pointer; the frame's is the
  // set of its last build.
  const QSet<QString>& live = canvas_->editor().nodeDragPreviewIds();
  return live.isEmpty() ? frame_.draggingNodeIds : live;
}

const BlueprintCanvasFrame& BlueprintCanvasBody::frame() {
  if (frameDirty_) {
    rebuildFrame();
  } else if (pointersDirty_) {
    pointersDirty_ = false;
    refreshCanvasFramePointers(*canvas_, frame_);
  }
  return frame_;
}

void BlueprintCanvasBody::rebuildFrame() {
  frameDirty_ = false;
  pointersDirty_ = false;
  ++frameBuildCount_;
  frame_ = buildCanvasFrame(*canvas_, QSizeF(size()), liveOffset());
  const auto& animated = frame_.lineSets.animatedLines;
  ticker_->setActive(frame_.document && !animated.empty(), static_cast<int>(animated.size()));
  miniMap_->setFrame(frame_);
  overlay_->setVisible(frame_.document && frame_.isProtected);
  if (frame_.isProtected) overlay_->setMessage(frame_.protectedMessage);
  syncChildren();
}

void BlueprintCanvasBody::syncChildren() {
  if (frameDirty_) return;  // the next rebuild places them
  BlueprintController& editor = canvas_->editor();
  inlineFields_->sync(frame_, liveOffset(), editor.nodeDragOffsetNotifier().current(), dragIds());
  miniMap_->setGeometry(QRectF(width() - kMiniMapInset - kMiniMapWidth, kMiniMapInset, kMiniMapWidth, kMiniMapHeight)
                            .toRect());
  miniMap_->setVisible(frame_.document != nullptr);
  miniMap_->raise();
  overlay_->setGeometry(rect());
  overlay_->raise();
}

void BlueprintCanvasBody::paintStill(QPainter& painter, const BlueprintCanvasFrame& f, QPointF offset,
                                     QPointF dragOffset, const QSet<QString>& moving) {
  painter.fillRect(rect(), QColor::fromRgba(kCanvasBackground));
  painter.setRenderHint(QPainter::Antialiasing);
  paintCanvasGrid(painter, QSizeF(size()), f.zoom, offset);
  painter.save();
  painter.translate(offset);
  painter.scale(f.zoom, f.zoom);
  paintCanvasGroupPanels(painter, f, canvas_->editor().draggingCanvasGroupId(), dragOffset);
  if (f.groupCreateRect) {
    QColor fill = KitColor(KitColorRole::accent).resolve();
    fill.setAlphaF(0.08);
    QColor border = KitColor(KitColorRole::accent).resolve();
    border.setAlphaF(0.9);
    painter.setPen(QPen(border, 1.2));
    painter.setBrush(fill);
    painter.drawRoundedRect(*f.groupCreateRect, 14, 14);
  }
  connectionPainter_->paintStill(painter, f, dragOffset, moving);
  painter.restore();
}

void BlueprintCanvasBody::paintEvent(QPaintEvent*) {
  const BlueprintCanvasFrame& f = frame();
  BlueprintController& editor = canvas_->editor();
  QPainter painter(this);
  if (!f.document) {
    stillLayer_->clear();
    // Tabs are open but none is active.
    painter.fillRect(rect(), QColor::fromRgba(kCanvasBackground));
    painter.setPen(KitColor(KitColorRole::secondaryText).resolve());
    painter.setFont(kitFont(14, QFont::Normal));
    painter.drawText(rect(), Qt::AlignCenter, kw::tr(QStringLiteral("create_blueprint_first")));
    return;
  }
  const QPointF offset = liveOffset();
  const QPointF dragOffset = editor.nodeDragOffsetNotifier().current();
  const QSet<QString> moving = dragIds();

  // What stands still comes from the kept picture while nothing of it moves.
  const std::optional<QString> draggingGroup = editor.draggingCanvasGroupId();
  const BlueprintCanvasStillLayer::Key key{frameBuildCount_, offset, draggingGroup,
                                           draggingGroup ? dragOffset : QPointF()};
  const auto drawStill = [&](QPainter& target) { paintStill(target, f, offset, dragOffset, moving); };
  if (!BlueprintConnectionPainter::stillLinesStand(f, dragOffset, moving)) {
    stillLayer_->clear();
    drawStill(painter);
  } else if (!stillLayer_->paint(painter, size(), key, drawStill)) {
    drawStill(painter);
  }

  painter.setRenderHint(QPainter::Antialiasing);
  painter.save();
  painter.translate(offset);
  painter.scale(f.zoom, f.zoom);
  connectionPainter_->paintMoving(painter, f, dragOffset, moving, ticker_->elapsedSeconds());
  cardPainter_->paint(painter, f, dragOffset, moving);
  painter.restore();

  if (f.selectionRect) {
    // In view pixels at the offset of this build.
    const QRectF r(canvasToScreen(f.offset, f.selectionRect->topLeft(), f.zoom),
                   canvasToScreen(f.offset, f.selectionRect->bottomRight(), f.zoom));
    QColor fill = QColor::fromRgba(kCanvasLight);
    fill.setAlphaF(0.10);
    painter.setPen(QPen(QColor::fromRgba(kCanvasLight), 1));
    painter.setBrush(fill);
    painter.drawRect(r.normalized());
  }
}

void BlueprintCanvasBody::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  canvas_->updateViewportSize(QSizeF(size()));
  markFrameDirty();
}

bool BlueprintCanvasBody::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::NativeGesture:
      if (input_->nativeGesture(static_cast<QNativeGestureEvent*>(event))) return true;
      break;
    case QEvent::ShortcutOverride:
      // The canvas keys come before the window's shortcuts while it has focus.
      if (input_->overridesShortcut(static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
      }
      break;
    case QEvent::ToolTip: {
      // A card's note shows in full over its elided line.
      const auto* help = static_cast<QHelpEvent*>(event);
      const BlueprintCanvasFrame& f = frame();
      BlueprintController& editor = canvas_->editor();
      const QSet<QString> moving = dragIds();
      const std::optional<QString> note =
          resolveNoteTooltipAt(f, screenToCanvas(liveOffset(), help->pos(), f.zoom),
                               editor.nodeDragOffsetNotifier().current(), moving);
      if (note) {
        QToolTip::showText(help->globalPos(), *note, this);
      } else {
        QToolTip::hideText();
      }
      return true;
    }
    default:
      break;
  }
  return QWidget::event(event);
}

void BlueprintCanvasBody::mousePressEvent(QMouseEvent* event) { input_->mousePress(event); }
void BlueprintCanvasBody::mouseMoveEvent(QMouseEvent* event) { input_->mouseMove(event); }
void BlueprintCanvasBody::mouseReleaseEvent(QMouseEvent* event) { input_->mouseRelease(event); }
void BlueprintCanvasBody::mouseDoubleClickEvent(QMouseEvent* event) { input_->mouseDoubleClick(event); }
void BlueprintCanvasBody::wheelEvent(QWheelEvent* event) { input_->wheel(event); }

void BlueprintCanvasBody::keyPressEvent(QKeyEvent* event) {
  if (!input_->key(event)) QWidget::keyPressEvent(event);
}

void BlueprintCanvasBody::keyReleaseEvent(QKeyEvent* event) {
  if (!input_->key(event)) QWidget::keyReleaseEvent(event);
}

void BlueprintCanvasBody::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  input_->focusIn();
}

void BlueprintCanvasBody::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  input_->focusOut();
}

void BlueprintCanvasBody::dragEnterEvent(QDragEnterEvent* event) {
  if (input_->acceptsDrag(event)) event->acceptProposedAction();
}

void BlueprintCanvasBody::dragMoveEvent(QDragMoveEvent* event) {
  if (input_->acceptsDrag(event)) event->acceptProposedAction();
}

void BlueprintCanvasBody::dropEvent(QDropEvent* event) { input_->drop(event); }

}  // namespace kw
