#pragma once
// The canvas body: one custom-painted widget with a world transform. It
// rebuilds its frame when the editor state it reads changes and repaints
// without a rebuild when only the pan, the drag offset or the dash flow
// moves. Layers, bottom to top: grid, group frames, the group-create
// rectangle, wires, cards, the rubber band; the minimap, the inline fields
// and the protected overlay are child widgets. What lies under the moving
// wires (background to static wires) is kept as one opaque picture while
// the frame, the pan and any group drag stay.

#include "foundation/observable.h"
#include "pages/blueprint/blueprint_canvas/frame/blueprint_canvas_frame.h"

#include <QWidget>

#include <memory>

class QPainter;

namespace kw {

class BlueprintCanvasController;
class BlueprintCanvasInput;
class BlueprintCanvasMiniMap;
class BlueprintCanvasStillLayer;
class BlueprintConnectionPainter;
class BlueprintInlineConstFields;
class BlueprintNodeCardPainter;
class BlueprintProtectedOverlay;
class ContextMenuHost;
class DashFlowTicker;

class BlueprintCanvasBody : public QWidget {
  Q_OBJECT
 public:
  // `menus` is the page-wide context-menu host (null: no menu opens).
  BlueprintCanvasBody(BlueprintCanvasController& canvas, DashFlowTicker& ticker, ContextMenuHost* menus,
                      QWidget* parent = nullptr);
  ~BlueprintCanvasBody() override;

  BlueprintCanvasController& canvas() const { return *canvas_; }
  ContextMenuHost* menus() const { return menus_; }
  DashFlowTicker& ticker() const { return *ticker_; }
  // The frame of the last build, rebuilt first when the state moved on.
  const BlueprintCanvasFrame& frame();
  // The live pan offset (it runs ahead of the committed one during a pan).
  QPointF liveOffset() const;
  void markFrameDirty();
  BlueprintCanvasMiniMap* miniMap() const { return miniMap_; }
  BlueprintInlineConstFields* inlineFields() const { return inlineFields_.get(); }
  BlueprintProtectedOverlay* protectedOverlay() const { return overlay_; }
  BlueprintCanvasInput& input() const { return *input_; }
  // Counts the frame builds, for tests and benchmarks.
  int frameBuildCount() const { return frameBuildCount_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void subscribe();
  void rebuildFrame();
  void syncChildren();
  // The nodes a drag moves now.
  QSet<QString> dragIds() const;
  // The layers under the moving wires and the cards.
  void paintStill(QPainter& painter, const BlueprintCanvasFrame& f, QPointF offset, QPointF dragOffset,
                  const QSet<QString>& moving);

  BlueprintCanvasController* canvas_;
  DashFlowTicker* ticker_;
  ContextMenuHost* menus_;
  Lifetime lifetime_;
  BlueprintCanvasFrame frame_;
  bool frameDirty_ = true;
  bool pointersDirty_ = false;
  int frameBuildCount_ = 0;
  std::unique_ptr<BlueprintNodeCardPainter> cardPainter_;
  std::unique_ptr<BlueprintConnectionPainter> connectionPainter_;
  std::unique_ptr<BlueprintCanvasStillLayer> stillLayer_;
  std::unique_ptr<BlueprintInlineConstFields> inlineFields_;
  std::unique_ptr<BlueprintCanvasInput> input_;
  BlueprintCanvasMiniMap* miniMap_ = nullptr;
  BlueprintProtectedOverlay* overlay_ = nullptr;
};

}  // namespace kw
