#pragma once

#include "foundation/observable.h"
#include "foundation/scheduler.h"
#include "kit/widgets/kit_widget.h"

#include <QObject>
#include <QPointer>
#include <QString>

class QLabel;

namespace kw {

class TextWidget;

struct AppTooltipOptions {
  QString message;  // a translation key; shown translated
  qint64 waitDurationMs = 300;   // hover time before it shows
  qint64 showDurationMs = 3000;  // time it stays once shown
  double verticalOffset = 15;    // usual mode: from the child's centre to the box
  bool preferBelow = true;       // usual mode: below the child when it fits
  bool selectable = false;       // the box holds selectable, copyable text
  double maxWidth = 260;         // selectable mode: widest box

  bool operator==(const AppTooltipOptions&) const = default;
};

namespace detail {

// The floating box of a tooltip, an entry of the window's top overlay:
// the tooltip look around the translated message, plain or selectable.
class AppTooltipBox : public KitWidget {
  Q_OBJECT
 public:
  AppTooltipBox(QString message, bool selectable, double maxWidth, QWidget* parent = nullptr);

  // Sizes the box for its text, at most maxWidth wide.
  void fit();
  QString shownText() const;
  bool isSelectable() const { return label_ != nullptr; }

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void kitChanged(KitChange change) override;

 private:
  void applyLook();

  QString message_;
  double maxWidth_;
  TextWidget* text_ = nullptr;  // the usual mode
  QLabel* label_ = nullptr;     // the selectable mode
};

}  // namespace detail

// The application's hover tooltip, attached to the widget it explains (the
// child) and living as long as it. After waitDurationMs over the child a
// box shows in the window's top overlay. In the usual mode it sits
// verticalOffset below (or above) the child's centre, lets the pointer
// through and goes when the pointer leaves, on a press, or after
// showDurationMs. In the selectable mode it sits 5 pixels under the
// child's bottom-left corner, its text can be selected and copied, and it
// stays while the pointer is on the child or on the box, going 80 ms
// after the pointer has left both (or at showDurationMs when neither is
// hovered). A pointer that leaves before the box shows cancels it. Boxes
// keep kWindowMargin from the window's edges.
class AppTooltip : public QObject {
  Q_OBJECT
 public:
  static constexpr qint64 kHideDelayMs = 80;
  static constexpr int kSelectableGap = 5;
  static constexpr int kWindowMargin = 8;

  // The tooltip of child with these options, made on first use.
  static AppTooltip* attach(QWidget* child, AppTooltipOptions options);
  static AppTooltip* of(const QWidget* child);
  // Takes the tooltip off child, box and timers with it.
  static void detach(QWidget* child);

  ~AppTooltip() override;

  void setOptions(AppTooltipOptions options);
  const AppTooltipOptions& options() const { return options_; }
  QString shownMessage() const;
  QWidget* child() const { return child_; }
  // The box while it is shown.
  detail::AppTooltipBox* box() const { return box_; }
  bool isShowPending() const { return showTimer_.isActive(); }
  bool isHideScheduled() const { return hideTimer_.isActive() || autoHideTimer_.isActive(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  AppTooltip(QWidget* child, AppTooltipOptions options);

  void scheduleShow();
  void showTooltip();
  void scheduleHideIfNeeded();
  void removeBox();
  void cancelAll();
  void placeBox();

  QPointer<QWidget> child_;
  AppTooltipOptions options_;
  QPointer<detail::AppTooltipBox> box_;
  TimerHandle showTimer_;
  TimerHandle hideTimer_;
  TimerHandle autoHideTimer_;
  bool hoverTarget_ = false;
  bool hoverOverlay_ = false;
  Lifetime lifetime_;
};

}  // namespace kw
