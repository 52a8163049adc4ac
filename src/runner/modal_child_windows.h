#pragma once

#include <QSet>
#include <QWidget>

#include <optional>

namespace kw {

class MainWindow;

// Covers a parent window's content while a modal child is bound to it:
// clicks of every button end here and no context menu opens, and a press
// brings the parent's modal children forward. Movement, scrolling and keys
// pass on as usual.
class ParentInteractionBlocker final : public QWidget {
  Q_OBJECT
 public:
  ParentInteractionBlocker(QWidget* parentWindow, qint64 parentViewId);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  qint64 parentViewId_;
};

// Modal child windows, bound by view id. The child stays above its parent
// (the parent is its transient parent, so the window manager keeps it on
// top) and the parent's content takes no clicks while at least one child is
// bound to it. A binding ends when the child window closes; binding again,
// to the same or another parent, replaces the earlier binding.
//
// Qt's own window modality is not used: it takes effect only when a window
// is shown, and it would also take the keyboard and activation from the
// parent.
void attachModalChild(MainWindow& mainWindow, qint64 childViewId, qint64 parentViewId);
void releaseModalChild(qint64 childViewId, QWidget* childWindow);
// Raises and activates the modal children bound to the parent.
void bringModalChildrenForward(qint64 parentViewId);

// The current bindings, for the runner's own checks.
std::optional<qint64> modalParentOf(qint64 childViewId);
QSet<qint64> modalChildrenOf(qint64 parentViewId);
ParentInteractionBlocker* parentInteractionBlocker(qint64 parentViewId);

}  // namespace kw
