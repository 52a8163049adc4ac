#pragma once

#include "foundation/observable.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <vector>

namespace kw {

// The top layer of one window. The floating parts of the UI kit (menus,
// dropdown, date and colour panels, tooltips, in-window dialogs) are its
// entries: child widgets of the window kept above all its other children,
// never windows of their own (no Qt::Popup), so they move, stack and close
// with their window. Each entry takes the pointer like any widget (a
// tooltip sets Qt::WA_TransparentForMouseEvents and lets it through); the
// rest of the window keeps working around them.
//
//   TopOverlayHost* host = TopOverlayHost::of(anchor);  // the anchor's window
//   auto* panel = new MyPanel;
//   host->add(panel);                                     // shown, on top
//   panel->move(host->mapFromAnchor(anchor, anchor->rect().bottomLeft()));
//   ...
//   panel->hide();  or  panel->deleteLater();             // the host follows either
//
// Every mouse press of the application reaches pointerPresses() before the
// widget it is meant for, presses on entries included, and goes on from
// there: it is never consumed. A listener closes what it closes with hide()
// or deleteLater(), never delete: the press is still on its way.
class TopOverlayHost : public QObject {
  Q_OBJECT
 public:
  struct PointerPress {
    QPointer<QWidget> target;  // the widget the press is delivered to
    QPoint globalPosition;
    Qt::MouseButton button = Qt::NoButton;
  };

  // The host of the window that shows widget, made on first use; null for null.
  static TopOverlayHost* of(QWidget* widget);

  // A host over root: a window's, made by of(), or the chart's own root
  // overlay. It lives as long as root.
  explicit TopOverlayHost(QWidget* root);

  QWidget* root() const { return root_; }
  // Makes entry a child of the root above everything else (the entries
  // added later above those before) and shows it.
  void add(QWidget* entry);
  // The live entries, bottom to top, hidden ones included.
  std::vector<QWidget*> entries() const;
  // A point of anchor (any widget inside root) in root coordinates.
  QPoint mapFromAnchor(const QWidget* anchor, QPoint point) const;

  static Signal<PointerPress>& pointerPresses();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool isEntry(const QObject* object) const;
  void keepOnTop();

  QPointer<QWidget> root_;
  std::vector<QPointer<QWidget>> entries_;
};

}  // namespace kw
