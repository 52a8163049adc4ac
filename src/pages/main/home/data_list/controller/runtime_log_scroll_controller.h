#pragma once

#include "foundation/observable.h"

#include <QAbstractSlider>
#include <QPointer>

namespace kw {

// The scroll position of the panel's log list, shared by the list view
// (which attaches its scroll bar) and the controller (which keeps the newest
// entry in view). The list starts with the newest entry, so the latest
// position is the minimum extent.
class RuntimeLogScrollController {
 public:
  RuntimeLogScrollController() = default;
  RuntimeLogScrollController(const RuntimeLogScrollController&) = delete;
  RuntimeLogScrollController& operator=(const RuntimeLogScrollController&) = delete;
  ~RuntimeLogScrollController();

  // Follows the slider until it goes away or another one is attached.
  void attach(QAbstractSlider* slider);
  void detach();
  bool hasClients() const { return slider_ != nullptr; }

  double offset() const;
  double minScrollExtent() const;
  // Moves without animation.
  void jumpTo(double offset);

  // Every change of the offset, whoever made it.
  Signal<>& scrolled() { return scrolled_; }
  void dispose();

 private:
  QPointer<QAbstractSlider> slider_;
  Signal<> scrolled_;
  Lifetime sliderLifetime_;
  bool disposed_ = false;
};

}  // namespace kw
