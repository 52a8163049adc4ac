#pragma once

#include <QImage>
#include <QPointF>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>

class QPainter;

namespace kw {

// A view-sized, opaque picture of what stands still under the moving wires
// and the cards: the background, the grid, the group frames and the static
// wires. While its key holds, a paint copies it in (an opaque image is a
// copy, not a blend) instead of drawing those layers again.
class BlueprintCanvasStillLayer {
 public:
  // Everything the picture depends on beside the view's size and pixel ratio.
  struct Key {
    int frameBuild = -1;  // the frame it was drawn from
    QPointF offset;       // the live pan offset
    std::optional<QString> draggingGroupId;
    QPointF groupDragOffset;  // the drag offset while a group moves, else none
    friend bool operator==(const Key&, const Key&) = default;
  };

  // Copies the picture onto `painter` at its origin over a view of `size`,
  // drawn anew by `paintStill` (which must cover the whole view opaquely)
  // when the key, the size or the pixel ratio moved on and the new key held
  // since the last paint. False, with nothing drawn, when the target is no
  // raster image of a 32-bit format or the key has just changed: the caller
  // then draws the layers itself.
  bool paint(QPainter& painter, QSize size, const Key& key, const std::function<void(QPainter&)>& paintStill);
  void clear() { image_ = {}; }

 private:
  QImage image_;
  Key key_;
  QSize size_;
  qreal dpr_ = 1;
  Key lastKey_;  // of the last paint
};

}  // namespace kw
