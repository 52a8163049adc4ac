#pragma once

#include <QPointer>
#include <QWidget>

#include <array>

namespace kw {

// Wraps a view's content and, on Linux, gives frameless windows resize
// borders: a press on an edge or corner starts a window-manager resize of
// the enclosing window over the window-control channel. Windows with a
// native frame, maximised or full-screen windows and fixed-size windows get
// no borders. Disabled, it shows the child unchanged.
class LinuxWindowResizeFrame : public QWidget {
  Q_OBJECT
 public:
#ifdef Q_OS_LINUX
  static constexpr bool kEnabledByDefault = true;
#else
  static constexpr bool kEnabledByDefault = false;
#endif
  // Width of the edge borders; corners take twice that along each edge.
  static constexpr int kBorderWidth = 5;

  explicit LinuxWindowResizeFrame(QWidget* child, bool enabled = kEnabledByDefault, QWidget* parent = nullptr);

  QWidget* child() const { return child_; }
  bool isFrameEnabled() const { return enabled_; }
  // Whether the borders currently take presses.
  bool bordersActive() const;

 protected:
  bool event(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  class Border;
  void startResize(Qt::Edges edges);
  void refreshBorders();

  QPointer<QWidget> child_;
  bool enabled_;
  std::array<Border*, 8> borders_{};
  QPointer<QWidget> watchedWindow_;
};

}  // namespace kw
