#pragma once

#include <QPainter>

namespace kw {

// Saves a painter's state for one scope and restores it on every way out,
// a throwing pass included, so no clip or transform leaks into the rest of
// the frame.
class PainterSave {
 public:
  explicit PainterSave(QPainter& painter) : painter_(painter) { painter_.save(); }
  ~PainterSave() { painter_.restore(); }
  PainterSave(const PainterSave&) = delete;
  PainterSave& operator=(const PainterSave&) = delete;

 private:
  QPainter& painter_;
};

}  // namespace kw
