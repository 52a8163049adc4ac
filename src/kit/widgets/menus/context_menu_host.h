#pragma once

#include "kit/widgets/kit_widget.h"
#include "kit/widgets/kit_window_shell.h"
#include "kit/widgets/menus/context_menu_item.h"
#include "kit/widgets/menus/context_menu_panel.h"

#include <QCoro/QCoroTask>
#include <QPoint>
#include <QPointF>
#include <QPointer>

#include <optional>
#include <vector>

namespace kw {

class TopOverlayHost;

struct ContextMenuHostOptions {
  double menuWidth = 230;  // at least st::contextMenu.minWidth
  QPointF menuOffset{};    // of the menu's top-left corner from the pointer
  bool activateWindowOnOpen = true;
  bool showIcons = true;  // rows lead with a 16 x 16 icon box and an 8-px gap

  bool operator==(const ContextMenuHostOptions&) const = default;
};

// The application's right-click menu. The host shows its child unchanged; on
// a secondary click the screen calls showAt() with the pointer's global
// position and the rows. The menu is an entry of the window's top overlay,
// kept 20 px inside the window (a menu taller than the window less 40
// scrolls), highlights the row under the pointer, opens one level of
// sub-menus beside a row, and on a choice closes and runs the row's action.
// One menu is open in the whole application: opening one closes any other.
// A press outside the menu closes it and still reaches what lies beneath;
// so do Escape, the window losing focus and the application going inactive.
class ContextMenuHost : public KitWidget {
  Q_OBJECT
 public:
  // The pause after activating the window, before the menu is placed.
  static constexpr qint64 kActivationSettleMs = 16;

  explicit ContextMenuHost(QWidget* child = nullptr, ContextMenuHostOptions options = {}, QWidget* parent = nullptr);
  ~ContextMenuHost() override;

  void setOptions(ContextMenuHostOptions options);
  const ContextMenuHostOptions& options() const { return options_; }
  // Takes child over; the earlier one is deleted.
  void setChild(QWidget* child);
  QWidget* child() const { return child_; }

  // Opens a menu of items at a global pointer position. True when it is
  // shown; false when the request was overtaken by a newer one, the host
  // went meanwhile, or its window is not shown.
  QCoro::Task<bool> showAt(QPoint globalPosition, std::vector<ContextMenuItem> items);
  // Closes the menu and its sub-menu; nothing open is fine.
  void close();

  bool isOpen() const { return menu_ != nullptr; }
  detail::ContextMenuPanel* menu() const { return menu_; }
  detail::ContextMenuPanel* subMenu() const { return subMenu_; }
  // The main-menu row whose sub-menu is open.
  std::optional<int> subMenuRow() const { return subMenu_ ? subMenuRow_ : std::nullopt; }
  std::optional<int> hoveredRow() const;
  std::optional<int> hoveredSubMenuRow() const;
  // The menu's top-left corner in its window, while open.
  std::optional<QPoint> menuOrigin() const { return menuOrigin_; }
  bool isWindowFocused() const { return windowFocused_; }
  std::optional<qint64> viewId() const { return KitWindowShell::viewIdFor(this); }

  // The host whose menu is open, if any.
  static ContextMenuHost* activeHost();

  int resizeGetHeight(int width) const override;
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  double menuWidth() const;
  bool open(QPoint globalPosition, std::vector<ContextMenuItem> items);
  QCoro::Task<void> activateMenuWindowIfNeeded();
  void requestCurrentViewFocus();
  TopOverlayHost* resolveOverlay();
  detail::ContextMenuPanel* makePanel(std::vector<ContextMenuItem> items, double width, double height, bool isSubMenu);
  void updateHoverByPosition(detail::ContextMenuPanel* panel, double panelY);
  void showSubMenuForContext(int row);
  void closeSubMenu();
  void choose(detail::ContextMenuPanel* panel, int row);
  void viewFocusChanged(qint64 viewId, bool focused);
  void lifecycleChanged(KitWindowShell::Lifecycle state);

  ContextMenuHostOptions options_;
  QPointer<QWidget> child_;
  quint64 openRequests_ = 0;
  QPointer<detail::ContextMenuPanel> menu_;
  QPointer<detail::ContextMenuPanel> subMenu_;
  std::optional<int> subMenuRow_;
  bool windowFocused_ = false;
  std::optional<QPoint> menuOrigin_;
  // What an open menu listens to (presses outside it); ends with the menu.
  Lifetime openLifetime_;
};

}  // namespace kw
