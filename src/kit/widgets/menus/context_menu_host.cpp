/*
 * Opens, places and closes a context menu and its sub-menu in the window's top overlay, around a
 * child widget that fills the host. A request first closes the menu of any other host, as one
 * shared pointer names the single active host; it may then wait for the window to be activated
 * before the panel is measured, placed and added. Pointer callbacks from the panels update the
 * highlight, open or close the sub-menu, and run the chosen action after the menu has closed.
 * Escape, a press outside, lost focus and destruction all end in the same close, which may also
 * run with nothing open.
 */
#include "kit/widgets/menus/context_menu_host.h"

#include "foundation/scheduler.h"
#include "jov_view_chart/widget/input_event_tap.h"
#include "jov_view_chart/widget/top_overlay_host.h"
#include "kit/style/context_menu_style.h"
#include "kit/widgets/menus/context_menu_panel.h"

#include <QKeyEvent>

#include <algorithm>
#include <cmath>

namespace kw {
namespace {

const st::ContextMenuStyle& menuStyle() { return st::contextMenu; }

// The QPointer empties itself when the host is destroyed, so a caller finds either a living host
// or null.
QPointer<ContextMenuHost>& active() {
  static QPointer<ContextMenuHost> host;
  return host;
}

// Where a panel of length starts along one side of the window (room long):
// at start, else at alternative when start overflows and alternative keeps
// the margin; then kept within the margins, or at the margin when it is
// longer than the room between them.
double placeSpan(double start, double alternative, double length, double room) {
  // With room 800, margin 10 and length 200, a start of 700 overflows: an alternative of 500 is
  // taken, while one of -20 is refused and 700 is pulled back to 590.
  const double margin = menuStyle().windowMargin;
  double at = start;
  if (at + length > room - margin && alternative >= margin) at = alternative;
  const double last = room - length - margin;
  // std::clamp needs its lower bound no greater than its upper one; the test keeps that true for a
  // panel longer than the room.
  return last >= margin ? std::clamp(at, margin, last) : margin;
}

// The panel's height: its rows and inner margins, or the window's height
// less both margins when that is less (the panel then scrolls).
double panelHeight(const std::vector<ContextMenuItem>& items, double room) {
  // The height is estimated from the items because placement needs it before any panel exists.
  const double content = estimateContextMenuHeight(items) + 2 * menuStyle().innerMargin;
  const double limit = room - 2 * menuStyle().windowMargin;
  return content > limit ? kitExtent(limit) : content;
}

void watchEscape() {
  static bool installed = false;
  // One tap serves all hosts and looks up the active one at each key press. Without an application
  // nothing is marked installed, so a later host tries again.
  if (installed || !QCoreApplication::instance()) return;
  installed = true;
  InputEventTap::install(QEvent::KeyPress, [](QWidget*, QInputEvent* event) {
    ContextMenuHost* host = ContextMenuHost::activeHost();
    if (!host || static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape) return false;
    host->close();
    return true;
  });
}

bool holds(const QWidget* panel, const QWidget* target) {
  // A null panel or target gives false, so a closed sub-menu never counts as holding a press.
  return panel && target && (panel == target || panel->isAncestorOf(target));
}

}  // namespace

ContextMenuHost::ContextMenuHost(QWidget* child, ContextMenuHostOptions options, QWidget* parent)
    : KitWidget(parent), options_(std::move(options)) {
  setChild(child);
  watchEscape();
  KitWindowShell::viewFocusChanges().subscribe(
      [this](const qint64& viewId, const bool& focused) { viewFocusChanged(viewId, focused); }, lifetime());
  KitWindowShell::lifecycleChanges().subscribe(
      [this](const KitWindowShell::Lifecycle& state) { lifecycleChanged(state); }, lifetime());
}

ContextMenuHost::~ContextMenuHost() {
  // The lifetime behind the subscriptions ends before the menu is closed. The explicit close is
  // needed because the panels are handed to the overlay and aren't children of this host.
  lifetime().release();
  close();
}

ContextMenuHost* ContextMenuHost::activeHost() { return active(); }

void ContextMenuHost::setOptions(ContextMenuHostOptions options) { assign(options_, std::move(options)); }

void ContextMenuHost::setChild(QWidget* child) {
  // Without this test, setting the same child again would schedule it for deletion while it stays
  // in use.
  if (child == child_) return;
  if (child_) child_->deleteLater();
  child_ = child;
  if (!child_) return;
  child_->setParent(this);
  child_->setGeometry(rect());
  child_->show();
  updateGeometry();
}

int ContextMenuHost::resizeGetHeight(int width) const {
  if (!child_) return 0;
  return child_->hasHeightForWidth() ? child_->heightForWidth(width) : child_->sizeHint().height();
}

QSize ContextMenuHost::sizeHint() const { return child_ ? child_->sizeHint() : QSize(); }

void ContextMenuHost::resizeEvent(QResizeEvent*) {
  if (child_) child_->setGeometry(rect());
}

double ContextMenuHost::menuWidth() const { return std::max(kitExtent(options_.menuWidth), menuStyle().minWidth); }

std::optional<int> ContextMenuHost::hoveredRow() const {
  return menu_ ? menu_->hoveredRow() : std::nullopt;
}

std::optional<int> ContextMenuHost::hoveredSubMenuRow() const {
  return subMenu_ ? subMenu_->hoveredRow() : std::nullopt;
}

QCoro::Task<bool> ContextMenuHost::showAt(QPoint globalPosition, std::vector<ContextMenuItem> items) {
  // Each call takes a new number. If a second call comes while the first waits, the first finds 1
  // against 2 and returns false.
  const quint64 request = ++openRequests_;
  if (ContextMenuHost* other = active(); other && other != this) {
    // The shared pointer is emptied first, so the other host's close finds nothing of its own to
    // clear there.
    active().clear();
    other->close();
  }
  close();
  // The guard is taken before the first wait, as the host may be gone on resuming. It is tested
  // before openRequests_, since reading a member of a destroyed host would be invalid.
  const LifetimeGuard guard = lifetime().guard();
  // The newest request of a host that is still there wins.
  const auto stillWanted = [&] { return guard && request == openRequests_; };
  if (options_.activateWindowOnOpen || !windowFocused_) {
    requestCurrentViewFocus();
    co_await activateMenuWindowIfNeeded();
    if (!stillWanted()) co_return false;
    // A loss of focus closes an open menu, so the activation gets time to settle before the menu
    // appears.
    co_await scheduler().delay(kActivationSettleMs);
    if (!stillWanted()) co_return false;
  }
  requestCurrentViewFocus();
  co_return open(globalPosition, std::move(items));
}

QCoro::Task<void> ContextMenuHost::activateMenuWindowIfNeeded() {
  // Failures are only reported back; the menu opens either way.
  if (const std::optional<qint64> view = viewId(); view && co_await KitWindowShell::activateWindow(*view)) co_return;
  // Reached when the host has no view id or when activating its window reports false.
  co_await KitWindowShell::focusMainWindow();
}

void ContextMenuHost::requestCurrentViewFocus() {
  if (const std::optional<qint64> view = viewId()) KitWindowShell::focusView(*view);
}

TopOverlayHost* ContextMenuHost::resolveOverlay() {
  // A window not shown has no size to place a menu in.
  QWidget* window = this->window();
  if (!window || !window->isVisible()) return nullptr;
  return TopOverlayHost::of(this);
}

detail::ContextMenuPanel* ContextMenuHost::makePanel(std::vector<ContextMenuItem> items, double width, double height,
                                                     bool isSubMenu) {
  // The actions name the panel, so they are handed over once it exists.
  auto* panel = new detail::ContextMenuPanel(std::move(items), width, height, options_.showIcons, isSubMenu);
  // The callbacks are stored in the panel they name, so they hold it weakly and do nothing once it
  // is gone.
  QPointer<detail::ContextMenuPanel> weak = panel;
  panel->setObjectName(isSubMenu ? QStringLiteral("contextSubMenu") : QStringLiteral("contextMenu"));
  detail::ContextMenuPanel::Actions actions{
      .pointerAt = [this, weak](double y) {
        if (weak) updateHoverByPosition(weak, y);
      },
      .pointerLeft = [weak] {
        // Only the highlight goes here. The sub-menu stays open, so the pointer can cross from the
        // main panel into it.
        if (weak) weak->setHoveredRow(std::nullopt);
      },
      .pressed = [this, weak, isSubMenu](int row) {
        // Sub-menu rows act on the press and main rows on the tap; each callback skips the other
        // kind, so one click can't choose twice.
        if (weak && isSubMenu) choose(weak, row);
      },
      .tapped = [this, weak, isSubMenu](int row) {
        if (weak && !isSubMenu) choose(weak, row);
      },
  };
  panel->setActions(std::move(actions));
  return panel;
}

bool ContextMenuHost::open(QPoint globalPosition, std::vector<ContextMenuItem> items) {
  TopOverlayHost* overlay = resolveOverlay();
  if (!overlay) return false;
  QWidget* root = overlay->root();
  const QPointF p = root->mapFromGlobal(QPointF(globalPosition));
  const QSizeF room = root->size();
  const double w = menuWidth();
  const double h = panelHeight(items, room.height());
  const QPointF offset = options_.menuOffset;
  // An offset that is infinite or not a number would spoil the placement, so it counts as 0.
  const double ox = std::isfinite(offset.x()) ? offset.x() : 0;
  const double oy = std::isfinite(offset.y()) ? offset.y() : 0;
  // With the pointer at 700, width 200 and offset 4, the panel starts at 704 or, flipped, at 496
  // and ends 4 short of the pointer. The absolute value keeps that gap for a negative offset too.
  const double x = placeSpan(p.x() + ox, p.x() - w - std::abs(ox), w, room.width());
  const double y = placeSpan(p.y() + oy, p.y() - h - std::abs(oy), h, room.height());

  detail::ContextMenuPanel* panel = makePanel(std::move(items), w, h, false);
  // menu_ must be set before the hover update below, which opens sub-menus only for the panel it
  // names.
  menu_ = panel;
  menuOrigin_ = QPoint(qRound(x), qRound(y));
  overlay->add(panel);
  panel->move(*menuOrigin_);
  active() = this;
  // This subscription hangs on openLifetime_, which close releases, so it lasts as long as the
  // menu and not as long as the host.
  TopOverlayHost::pointerPresses().subscribe(
      [this](const TopOverlayHost::PointerPress& press) {
        if (!holds(menu_, press.target) && !holds(subMenu_, press.target)) close();
      },
      openLifetime_);
  // The rows are laid out before the first frame: the row under the pointer
  // is highlighted (and its sub-menu open) as the menu appears.
  updateHoverByPosition(panel, p.y() - menuOrigin_->y());
  return true;
}

void ContextMenuHost::updateHoverByPosition(detail::ContextMenuPanel* panel, double panelY) {
  const std::optional<int> row = panel->rowAt(panelY);
  panel->setHoveredRow(row);
  // A sub-menu panel only gets its highlight; further levels aren't opened.
  if (panel != menu_) return;
  if (row && panel->items()[size_t(*row)].hasSubMenu()) {
    // Moving within the row keeps its sub-menu (and the sub-menu's scroll).
    if (panel->isRowOnScreen(*row) && !(subMenu_ && subMenuRow_ == row)) showSubMenuForContext(*row);
  } else {
    closeSubMenu();
  }
}

void ContextMenuHost::showSubMenuForContext(int row) {
  closeSubMenu();
  TopOverlayHost* overlay = resolveOverlay();
  if (!overlay || !menu_) return;
  QWidget* root = overlay->root();
  const QRect rowBox = menu_->rowRect(row);
  const QPoint r = menu_->mapTo(root, rowBox.topLeft());
  // The reference points into the main panel's items, which outlive this call; makePanel takes its
  // list by value and so gets a copy.
  const std::vector<ContextMenuItem>& children = menu_->items()[size_t(row)].children;
  const QSizeF room = root->size();
  const double w = menuWidth();
  const double h = panelHeight(children, room.height());
  const double x = placeSpan(r.x() + rowBox.width(), r.x() - w - menuStyle().subMenuGap, w, room.width());
  // Start and alternative are the same, so the sub-menu never flips upwards but is shifted: with
  // room 600, margin 10 and height 150, a row at 500 gives 440.
  const double y = placeSpan(r.y(), r.y(), h, room.height());
  detail::ContextMenuPanel* panel = makePanel(children, w, h, true);
  subMenu_ = panel;
  subMenuRow_ = row;
  overlay->add(panel);
  panel->move(qRound(x), qRound(y));
}

void ContextMenuHost::closeSubMenu() {
  if (detail::ContextMenuPanel* panel = subMenu_) {
    // A press may still be on its way to it.
    panel->hide();
    panel->deleteLater();
  }
  // The panel lives until its deferred deletion, so the pointer is cleared now; otherwise the
  // hidden panel would still count as open.
  subMenu_.clear();
  subMenuRow_.reset();
}

void ContextMenuHost::choose(detail::ContextMenuPanel* panel, int row) {
  if (row < 0 || row >= static_cast<int>(panel->items().size())) return;
  const ContextMenuItem& item = panel->items()[size_t(row)];
  // A main row with children only opens its sub-menu and can't be chosen itself.
  if (!item.isInteractive() || (!panel->isSubMenu() && item.hasSubMenu())) return;
  // Closed first: the action may open another menu, here or elsewhere.
  const KitAction<> action = item.onTap;
  // The item belongs to the panel that this schedules for deletion, which is why the action was
  // copied out before.
  close();
  action();
}

void ContextMenuHost::close() {
  closeSubMenu();
  if (detail::ContextMenuPanel* panel = menu_) {
    panel->hide();
    panel->deleteLater();
  }
  menu_.clear();
  menuOrigin_.reset();
  // Ends the watch for outside presses. openRequests_ stays as it is, so a showAt still waiting
  // can open its menu afterwards.
  openLifetime_.release();
  if (active() == this) active().clear();
}

void ContextMenuHost::viewFocusChanged(qint64 viewId, bool focused) {
  // A host that has a view id ignores other views; one without an id reacts to the change of any
  // view.
  if (const std::optional<qint64> mine = this->viewId(); mine && *mine != viewId) return;
  windowFocused_ = focused;
  if (!focused) close();
}

void ContextMenuHost::lifecycleChanged(KitWindowShell::Lifecycle state) {
  using L = KitWindowShell::Lifecycle;
  if (state != L::inactive && state != L::paused && state != L::detached) return;
  // Coming back to the foreground doesn't set this again here; a focus report does. Until then
  // showAt takes the path that activates the window first.
  windowFocused_ = false;
  close();
}

}  // namespace kw
