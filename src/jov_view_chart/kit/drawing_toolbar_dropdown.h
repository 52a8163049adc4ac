#pragma once

#include "foundation/observable.h"

#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace kw {

// A trigger and the popup it opens: the popup is an entry of the window's
// top overlay, hung from a point of the trigger and kept screenMargin
// inside the window, placed before it is first painted so it never shows
// at an unshifted place. A press anywhere outside the popup closes it and
// still reaches what it lands on; a press on the trigger of the open popup
// only closes it.
class DrawingToolbarDropdown : public QWidget {
 public:
  using Toggle = std::function<void()>;
  // notify: whether the trigger is built again after closing.
  using Close = std::function<void(bool notify)>;

  struct Params {
    // Called again on each change of isOpen; returning the same widget keeps it.
    std::function<QWidget*(const Toggle& toggle, bool isOpen)> builder{};
    std::function<QWidget*(const Close& close)> popupBuilder{};
    QPointF offset{0, 8};
    Qt::Alignment targetAnchor = Qt::AlignBottom | Qt::AlignLeft;
    Qt::Alignment followerAnchor = Qt::AlignTop | Qt::AlignLeft;
    double screenMargin = 8;
  };

  explicit DrawingToolbarDropdown(Params params, QWidget* parent = nullptr);
  ~DrawingToolbarDropdown() override;

  bool isOpen() const { return !popup_.isNull(); }
  QWidget* trigger() const { return trigger_; }
  QWidget* popup() const { return popup_; }
  // The shift that keeps the popup inside the window.
  QPointF nudge() const { return nudge_; }

  void toggle();
  void open();
  void close(bool notify = true);

  // The shift that brings rect inside a bounds × margin frame; the left and
  // top edges win when rect is larger than the frame.
  static QPointF nudgeInside(const QRectF& rect, QSizeF bounds, double margin);

  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void rebuildTrigger();
  void place();
  void watchAncestors(bool watch);
  void onPress(QWidget* target);

  Params params_;
  QWidget* trigger_ = nullptr;
  QPointer<QWidget> popup_;
  QPointer<QWidget> root_;
  QPointF nudge_;
  bool suppressToggle_ = false;
  Lifetime lifetime_;
};

}  // namespace kw
