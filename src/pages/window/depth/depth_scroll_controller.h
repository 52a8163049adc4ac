#pragma once

#include <QMetaObject>
#include <QPointer>
#include <QScrollBar>

#include <vector>

namespace kw {

// The scroll position of one of a depth window's level lists, kept by the
// window's controller so that every view of the window shows the list at
// the same place. A view attaches its list's scroll bar: the bar starts at
// the kept offset, and from then on the offset follows the bar and the bar
// follows jumpTo. A bar is let go when it is destroyed, detached, or the
// controller is released at close; a released controller takes no bars.
class DepthScrollController {
 public:
  DepthScrollController() = default;
  DepthScrollController(const DepthScrollController&) = delete;
  DepthScrollController& operator=(const DepthScrollController&) = delete;
  ~DepthScrollController() { release(); }

  // The offset in pixels from the list's top.
  int offset() const { return offset_; }
  // Moves every attached bar there (each within its own range); without a
  // bar only the kept offset changes.
  void jumpTo(int offset);

  void attach(QScrollBar* bar);
  void detach(QScrollBar* bar);
  bool isAttached() const;
  void release();
  bool isReleased() const { return released_; }

 private:
  struct Attached {
    QPointer<QScrollBar> bar;
    QMetaObject::Connection moved;
    QMetaObject::Connection ranged;
  };
  void follow(int value);

  int offset_ = 0;
  bool released_ = false;
  bool jumping_ = false;
  std::vector<Attached> bars_;
};

}  // namespace kw
