/*
 * Turns presses on a child widget into a floating menu of items. eventFilter() hands a left press
 * on the control or its child to handleTapDown(), which opens or closes the menu; showMenu()
 * chooses side and size and gives the content to panel_. A close that the panel reports ends in
 * menuClosed(), which undoes what showMenu() set up. One registry pointer, shared by all
 * dropdowns, names the open one. Row positions for hover and pick() count the filtered list of
 * visibleItems(), not options_.items. Owner callbacks may replace the options, so they are copied
 * before the call.
 */
#include "kit/widgets/menus/app_dropdown.h"

#include "foundation/scheduler.h"
#include "kit/widgets/menus/app_dropdown_menu.h"

#include <QAbstractScrollArea>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kw {
namespace {

// The one open dropdown menu of the application.
QPointer<AppDropdown>& openRegistry() {
  // A QPointer, so it reads null once the dropdown it names is destroyed.
  static QPointer<AppDropdown> open;
  return open;
}

}  // namespace

AppDropdown::AppDropdown(AppDropdownOptions options, QWidget* child, QWidget* parent)
    : KitWidget(parent), options_(std::move(options)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // The control filters itself too, so a press beside the child takes the same path as one on it.
  installEventFilter(this);
  panel_.onClosed = [this](AnchoredPanelClose) { menuClosed(); };
  setChild(child);
}

AppDropdown::~AppDropdown() {
  // Closed without a word to the owner: it may be going too.
  panel_.onClosed = {};
  // With onClosed emptied, menuClosed() does not run, so its clean-up is repeated here.
  focusTimer_.cancel();
  watchScrollArea(false);
  if (openRegistry() == this) openRegistry() = nullptr;
  panel_.close();
}

AppDropdown* AppDropdown::openDropdown() { return openRegistry(); }

void AppDropdown::setOptions(AppDropdownOptions options) {
  // Compared before the move below empties the argument. Menu width, height limit and offset are
  // not among these: showMenu() reads them at the next opening.
  const bool rowsChanged = options.items != options_.items || options.searchable != options_.searchable ||
                           options.emptyText != options_.emptyText ||
                           options.searchTextBuilder != options_.searchTextBuilder;
  // Always the latest closures, also when the options compare equal.
  options_ = std::move(options);
  if (!rowsChanged || !menu()) return;
  const size_t shown = visibleItems().size();
  // A hover on position 4 is dropped when three rows remain; one on position 2 stays.
  if (hoveredIndex_ && static_cast<size_t>(*hoveredIndex_) >= shown) hoveredIndex_.reset();
  menu()->rebuildRows();
}

void AppDropdown::setChild(QWidget* child) {
  // Setting the same child again must stop here, or it would be scheduled for deletion while still
  // in use.
  if (child == child_) return;
  if (child_) child_->deleteLater();
  child_ = child;
  if (!child) return;
  layout()->addWidget(child);
  kitWatchTree(child, this);
  updateGeometry();
}

detail::AppDropdownMenu* AppDropdown::menu() const {
  return qobject_cast<detail::AppDropdownMenu*>(panel_.content());
}

QSize AppDropdown::sizeHint() const { return child_ ? child_->sizeHint() : QSize(0, 0); }

QSize AppDropdown::minimumSizeHint() const { return child_ ? child_->minimumSizeHint() : QSize(0, 0); }

int AppDropdown::resizeGetHeight(int width) const { return detail::viewHeightAt(child_, width); }

bool AppDropdown::eventFilter(QObject* watched, QEvent* event) {
  if (watched != this) kitWatchAddedChild(event, this);
  if (event->type() != QEvent::MouseButtonPress) return false;
  const auto* press = static_cast<QMouseEvent*>(event);
  if (press->button() != Qt::LeftButton) return false;
  // A disabled dropdown (or one inside a disabled control) does not open.
  if (!isEnabled()) return false;
  // A press a child ignores travels on to its parents as a copy with the
  // same time: one tap, taken where it landed first.
  auto* target = static_cast<QWidget*>(watched);
  // Without this, a press passed on from a label to its parent would count twice and close the
  // menu it had just opened.
  if (press->timestamp() == lastTapTime_ && lastTapAt_ && target->isAncestorOf(lastTapAt_)) return false;
  lastTapTime_ = press->timestamp();
  lastTapAt_ = target;
  handleTapDown();
  return false;
}

void AppDropdown::mousePressEvent(QMouseEvent* event) {
  // The anchor's whole area is the dropdown's: its press goes no further.
  event->accept();
}

void AppDropdown::handleTapDown() {
  if (panel_.takeTriggerPress()) return;  // that press closed this menu
  if (openRegistry() == this && panel_.isOpen()) {
    closeMenu();
    return;
  }
  showMenu();
}

void AppDropdown::showMenu() {
  if (panel_.isOpen()) return;
  // Closed first, so the other owner hears onOpenChanged(false) before this one hears true.
  if (AppDropdown* other = openRegistry(); other && other != this) other->closeMenu();
  if (options_.searchable) {
    searchText_.clear();
    searchQuery_.clear();
    hoveredIndex_.reset();
  }
  const QRect anchor = anchorRect();
  if (anchor.isNull()) return;  // not laid out yet

  // Room on each side, less the offset and the margin kept to the window's
  // edges; the fixed gap to the anchor is not taken from it.
  const QSize window = AnchoredOverlayPanel::windowSize(this);
  // NaN or infinity counts as no offset.
  const double offset = std::isfinite(options_.offset) ? kitClamp(options_.offset, -kMaxKitExtent, kMaxKitExtent) : 0;
  const double gap = kMenuGap + offset;
  const double below = window.height() - (anchor.top() + anchor.height()) - offset - kWindowMargin;
  const double above = anchor.top() - offset - kWindowMargin;
  // Any room below wins, even when there is more above: 120 below and 400 above opens below,
  // limited to 120 (or to maxHeight if smaller). With no room on either side it still opens below,
  // with a limit of 0.
  const bool opensBelow = below > 0 || above <= 0;
  const double maxHeight = kitExtent(options_.maxHeight);
  const double heightLimit = kitClamp(opensBelow ? below : above, 0, maxHeight);

  // Both margins are kept unless the window is too narrow for them; then its whole width may be
  // used.
  const double ceiling = window.width() > 2 * kWindowMargin ? window.width() - 2 * kWindowMargin : window.width();
  const double wanted = options_.menuWidth ? kitExtent(*options_.menuWidth)
                                           : (anchor.width() == 0 ? kBareAnchorWidth : anchor.width());
  const double baseWidth = kitClamp(wanted, 0, ceiling);

  auto* content = new detail::AppDropdownMenu(
      this, {.height = heightLimit, .baseWidth = baseWidth, .maxWidth = ceiling, .fixedWidth = options_.menuWidth.has_value()});
  const AnchoredPlacement placement{.side = opensBelow ? AnchoredPlacement::Side::below : AnchoredPlacement::Side::above,
                                    .gap = static_cast<int>(std::lround(gap)),
                                    .margin = kWindowMargin,
                                    .outset = detail::AppDropdownMenu::kShadow,
                                    .clampVertically = false};
  if (!panel_.open(this, content, placement)) return;
  openRegistry() = this;
  watchScrollArea(true);
  isOpen_ = true;
  const LifetimeGuard guard = lifetime().guard();
  // A copy, since the callback may set new options and so destroy the closure while it runs; the
  // guard tells whether the control outlived the call.
  const KitAction<bool> openChanged = options_.onOpenChanged;
  openChanged(true);
  if (!guard || !options_.searchable) return;
  // After the next frame: the field takes the focus once it is shown.
  focusTimer_.cancel();
  focusTimer_ = scheduler().post([this, alive = lifetime().guard()] {
    // The task runs later, when the menu may have closed or another dropdown taken over.
    if (!alive || openRegistry() != this || !menu() || !menu()->searchField()) return;
    menu()->searchField()->focusText();
  });
}

void AppDropdown::closeMenu() {
  if (!panel_.isOpen()) return;
  // Done before the close, while menu() can still reach the field.
  if (detail::AppDropdownMenu* open = menu(); open && open->searchField()) open->searchField()->edit()->clearFocus();
  panel_.close();  // menuClosed() follows
}

void AppDropdown::menuClosed() {
  watchScrollArea(false);
  focusTimer_.cancel();
  if (openRegistry() == this) openRegistry() = nullptr;
  // Reset before the callback, so an owner that asks isOpen() there already sees false.
  isOpen_ = false;
  hoveredIndex_.reset();
  const KitAction<bool> openChanged = options_.onOpenChanged;
  openChanged(false);
}

void AppDropdown::watchScrollArea(bool on) {
  // Old connections go first, so switching on twice does not connect twice.
  for (const QMetaObject::Connection& c : scrollWatch_) disconnect(c);
  scrollWatch_.clear();
  if (!on) return;
  for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
    auto* area = qobject_cast<QAbstractScrollArea*>(w);
    if (!area) continue;
    // Any scroll of the nearest enclosing area closes the menu.
    for (QScrollBar* bar : {area->verticalScrollBar(), area->horizontalScrollBar()}) {
      scrollWatch_.push_back(connect(bar, &QScrollBar::valueChanged, this, [this] { closeMenu(); }));
    }
    return;
  }
}

std::vector<int> AppDropdown::visibleItems() const {
  std::vector<int> visible;
  const bool filtering = options_.searchable && !searchQuery_.isEmpty();
  for (size_t i = 0; i < options_.items.size(); ++i) {
    // searchQuery_ is already trimmed and lower-cased. Search texts 1m, 5m and 15m with the query
    // 5 give {1, 2}, so row 0 then stands for item 1.
    if (!filtering || itemSearchText(options_.items[i]).toLower().contains(searchQuery_)) {
      visible.push_back(static_cast<int>(i));
    }
  }
  return visible;
}

QString AppDropdown::itemSearchText(const AppDropdownItem& item) const {
  if (options_.searchTextBuilder) {
    QString built = options_.searchTextBuilder(item);
    // A blank result falls back to the value's text form; the item's own text is not consulted
    // here.
    if (!built.trimmed().isEmpty()) return built;
  }
  return item.value.isNull() ? QString() : textForm(item.value);
}

void AppDropdown::updateHovered(std::optional<int> index) {
  if (hoveredIndex_ == index) return;
  hoveredIndex_ = index;
  if (detail::AppDropdownMenu* open = menu()) open->refreshHover();
}

void AppDropdown::handleSearchChanged(const QString& text) {
  searchText_ = text;
  searchQuery_ = text.trimmed().toLower();
  hoveredIndex_.reset();
  if (detail::AppDropdownMenu* open = menu()) {
    open->scrollToTop();
    open->rebuildRows();
  }
}

void AppDropdown::pick(int position) {
  const std::vector<int> visible = visibleItems();
  if (position < 0 || static_cast<size_t>(position) >= visible.size()) return;
  // Copied out, because onChanged may lead to setOptions(), which replaces the items.
  const Value value = options_.items[static_cast<size_t>(visible[static_cast<size_t>(position)])].value;
  const LifetimeGuard guard = lifetime().guard();
  const KitAction<const Value&> changed = options_.onChanged;
  changed(value);
  if (!guard) return;  // the owner let the control go
  closeMenu();
  isOpen_ = false;
}

}  // namespace kw
