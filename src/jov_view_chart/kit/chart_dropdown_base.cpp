/*
 * Opens, places and closes a dropdown's menu, driven by the press events the constructor
 * subscribes to. onPress() decides between open() and close(); open() builds the menu and adds it
 * to the overlay host, and an index chosen there returns through choose(), which passes it to the
 * subclass and then closes. A static record names the open dropdown, so that opening another can
 * close it first. Both directions end in setOpenState(), whose callbacks may destroy the dropdown,
 * hence the lifetime guards.
 */
#include "jov_view_chart/kit/chart_dropdown_base.h"

#include "jov_view_chart/kit/chart_dropdown_menu.h"
#include "jov_view_chart/kit/chart_shadow_entry.h"
#include "jov_view_chart/widget/top_overlay_host.h"

#include <algorithm>

namespace kw {
namespace {

// As a QPointer the record reads null by itself once the dropdown it names is destroyed.
QPointer<ChartDropdownBase>& openRecord() {
  static QPointer<ChartDropdownBase> record;
  return record;
}

}  // namespace

ChartDropdownBase::ChartDropdownBase(QWidget* parent) : QWidget(parent) {
  TopOverlayHost::pointerPresses().subscribe(
      [this](const TopOverlayHost::PointerPress& press) {
        // A right press can close an open menu but does not open one.
        if (press.button == Qt::LeftButton || isOpen_) onPress(press.target);
      },
      lifetime_);
}

// Takes the menu down directly instead of through close(), so no open-state callback runs during
// destruction.
ChartDropdownBase::~ChartDropdownBase() {
  if (menu_) {
    menu_->hide();
    menu_->deleteLater();
  }
  if (openRecord() == this) openRecord() = nullptr;
}

ChartDropdownBase* ChartDropdownBase::openDropdown() { return openRecord(); }

void ChartDropdownBase::setChild(QWidget* child) {
  if (child == child_) return;
  if (child_) child_->deleteLater();
  child_ = child;
  if (child_) {
    child_->setParent(this);
    // Sized by its trigger until someone places it.
    if (!testAttribute(Qt::WA_Resized)) resize(child_->sizeHint());
    child_->setGeometry(rect());
    // setParent() hides the widget, so it has to be shown again.
    child_->show();
  }
  updateGeometry();
}

void ChartDropdownBase::setItemTexts(QStringList texts) { texts_ = std::move(texts); }

QSize ChartDropdownBase::sizeHint() const { return child_ ? child_->sizeHint() : QSize(0, 0); }

void ChartDropdownBase::resizeEvent(QResizeEvent*) {
  if (child_) child_->setGeometry(rect());
}

bool ChartDropdownBase::contains(const QWidget* ancestor, const QWidget* widget) const {
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    if (w == ancestor) return true;
  }
  return false;
}

// Every press of the application comes here before its widget. The open
// menu closes on a press outside it; a press on this trigger then only
// closes it, so the same press does not open it again.
void ChartDropdownBase::onPress(QWidget* target) {
  if (isOpen_) {
    // A press inside is left to the menu, which must stay alive until the release that completes
    // the choice.
    if (menu_ && contains(menu_, target)) return;
    close();
    return;
  }
  if (target && contains(this, target) && isVisible() && isEnabled()) open();
}

void ChartDropdownBase::open() {
  if (isOpen_) return;
  if (ChartDropdownBase* other = openRecord(); other && other != this) other->close();
  TopOverlayHost* host = TopOverlayHost::of(this);
  if (!host || !host->root()) return;
  const QWidget* root = host->root();
  fieldRect_ = QRect(host->mapFromAnchor(this, QPoint(0, 0)), size());

  auto* menu = new ChartDropdownMenu(texts_, menuRadius_, [this](int index) { choose(index); });
  const QSize natural = menu->naturalSize();
  const int rootWidth = root->width();
  const int rootHeight = root->height();
  const int left = fieldRect_.left();
  const int minWidth = fieldRect_.width() > 0 ? fieldRect_.width() : kEmptyTriggerWidth;
  // The inner max keeps the upper bound from falling below minWidth, which std::clamp requires.
  // With a root 1000 wide and a trigger 150 wide at left 900, 1000 − 900 − 16 = 84 is raised to
  // 150.
  const int maxWidth = std::clamp(rootWidth - left - kRightMargin, minWidth, std::max(rootWidth, minWidth));
  const int width = std::clamp(natural.width(), minWidth, maxWidth);

  int height = std::min(natural.height(), menuMaxHeight_);
  int top = fieldRect_.top() + fieldRect_.height() + menuGap_;
  const int roomBelow = rootHeight - top - kEdgeMargin;
  const int roomAbove = fieldRect_.top() - kEdgeMargin;
  // With a root 600 high, a trigger 30 high at top 500 and a gap of 5, top is 535, roomBelow 57
  // and roomAbove 492, so the menu goes up: bottom is 495, and a menu 200 high gets top 295.
  if (roomBelow < kRoomToOpenDown && roomAbove > roomBelow) {
    // Upwards: the menu's bottom a gap above the trigger, kept inside the window.
    const int bottom = fieldRect_.top() - menuGap_;
    height = std::min(height, std::max(bottom - kEdgeMargin, ChartDropdownMenu::itemHeight()));
    top = std::max(kEdgeMargin, bottom - height);
  } else if (roomBelow > 0) {
    height = std::min(height, std::max(roomBelow, ChartDropdownMenu::itemHeight()));
  }
  menu->setGeometry(left, top, width, height);
  host->add(menu);
  ChartShadowEntry::attach(menu,
                           {{.color = QColor(0, 0, 0, 23), .offset = {0, 7.77}, .blur = 23},
                            {.color = QColor(0, 0, 0, 31), .offset = {0, 3.89}, .blur = 7.77},
                            {.color = QColor(0, 0, 0, 38), .offset = {0, 1.94}, .blur = 1.94},
                            {.color = QColor(255, 255, 255, 31), .spread = 0.49}},
                           menuRadius_);
  menu_ = menu;
  // The menu and the record are set before setOpenState(), so its callbacks already see them.
  openRecord() = this;
  setOpenState(true);
}

void ChartDropdownBase::close() {
  if (!isOpen_ && !menu_) return;
  if (menu_) {
    // The press that closes it may still be on its way to the menu.
    menu_->hide();
    menu_->deleteLater();
  }
  menu_ = nullptr;
  if (openRecord() == this) openRecord() = nullptr;
  setOpenState(false);
}

void ChartDropdownBase::setOpenState(bool open) {
  isOpen_ = open;
  update();
  const LifetimeGuard guard = lifetime_.guard();
  if (onOpenChanged_) onOpenChanged_(open);
  if (guard) openChanged(open);
}

// The handler may destroy this dropdown, so members are touched again only if the guard still
// holds. If it has already closed the menu, close() does nothing.
void ChartDropdownBase::choose(int index) {
  const LifetimeGuard guard = lifetime_.guard();
  chosen(index);
  if (guard) close();
}

}  // namespace kw
