#pragma once

#include <QString>

#include <exception>
#include <functional>

class QPainter;

namespace kw {

// One piece of a frame (a scene node, a table) painted so that its failure
// is not the frame's: the canvas state is saved before and restored after,
// whatever happens, and a throw becomes one diagnostic line
// "[chart][visuals] <where> error in <what> \"<id>\": <error>". A piece that
// fails on every frame prints once until another failure comes between.
class JovVisualPaintGuard {
 public:
  // True when `paint` finished.
  static bool run(QPainter& canvas, const QString& where, const QString& what, const QString& id,
                  const std::function<void()>& paint);
};

}  // namespace kw
