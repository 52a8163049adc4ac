#pragma once

#include "foundation/scheduler.h"
#include "foundation/value.h"
#include "kit/widgets/anchored_overlay_panel.h"
#include "kit/widgets/kit_action.h"
#include "kit/widgets/kit_widget.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

class QAbstractScrollArea;

namespace kw {

class TextWidget;

// A row of a dropdown menu: the value it stands for and the view that shows
// it. The view is built each time the menu builds its rows; without one the
// row shows text (a translation key; the value's text form when empty).
struct AppDropdownItem {
  Value value;
  QString text{};
  KitFunction<QWidget*()> view{};

  bool operator==(const AppDropdownItem&) const = default;
};

struct AppDropdownOptions {
  std::vector<AppDropdownItem> items{};
  KitAction<const Value&> onChanged{};  // the value of the row the user picks
  std::optional<double> menuWidth{};    // fixed; else at least the anchor's width, growing with the rows
  double maxHeight = 800;
  double offset = 0;                  // extra gap to the anchor; negative lays the menu over it
  KitAction<bool> onOpenChanged{};    // true after the menu opens, false after it closes
  bool searchable = false;
  std::optional<QString> searchHintText{};  // "Search" when absent
  std::optional<QString> emptyText{};       // "No data" when absent
  KitFunction<QString(const AppDropdownItem&)> searchTextBuilder{};

  bool operator==(const AppDropdownOptions&) const = default;
};

namespace detail {
class AppDropdownMenu;
}

// The kit's dropdown menu. Its child (the anchor) fills it; a press
// anywhere on it opens a floating menu of the items in the window's top
// overlay, under the anchor (or over it when there is no room below),
// optionally with a search field; a press on a row reports the row's value
// and closes the menu. At most one dropdown menu is open in the whole
// application: opening one closes the other first. A press outside the
// menu closes it and still reaches the view beneath; a press on the anchor
// of the open menu only closes it. The menu also closes when the enclosing
// scroll area scrolls, when the anchor or its window goes, and with the
// control. The control keeps no value: the owner hands new options.
//
//   auto* dropdown = new AppDropdown({.items = {{Value(1), "1m"}, {Value(5), "5m"}},
//                                     .onChanged = [this](const Value& v) { setInterval(v); }},
//                                    new TextWidget("interval", KitColorRole::bodyText, 12));
class AppDropdown : public KitWidget {
  Q_OBJECT
 public:
  static constexpr int kWindowMargin = AnchoredOverlayPanel::kWindowMargin;
  static constexpr int kMenuGap = 6;        // between anchor and menu
  static constexpr int kBareAnchorWidth = 40;  // the base width for an anchor of no width

  explicit AppDropdown(AppDropdownOptions options, QWidget* child = nullptr, QWidget* parent = nullptr);
  ~AppDropdown() override;

  void setOptions(AppDropdownOptions options);
  const AppDropdownOptions& options() const { return options_; }
  // The anchor's view; the control takes it over (and deletes the one before).
  void setChild(QWidget* child);
  QWidget* child() const { return child_; }

  // Opens the menu (closing any other one); nothing when the anchor is not
  // laid out.
  void showMenu();
  // Closes the menu; safe when nothing is open.
  void closeMenu();
  // The open state the owner sees (onOpenChanged's last word).
  bool isOpen() const { return isOpen_; }
  // The menu while it is shown.
  detail::AppDropdownMenu* menu() const;
  // The one open dropdown of the application, if any.
  static AppDropdown* openDropdown();

  std::optional<int> hoveredIndex() const { return hoveredIndex_; }
  const QString& searchQuery() const { return searchQuery_; }
  // The indices of the items the menu shows, in order.
  std::vector<int> visibleItems() const;
  QString itemSearchText(const AppDropdownItem& item) const;
  // The anchor in window coordinates; null while not laid out.
  QRect anchorRect() const { return AnchoredOverlayPanel::anchorRect(this); }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  int resizeGetHeight(int width) const override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  friend class detail::AppDropdownMenu;

  void handleTapDown();
  void updateHovered(std::optional<int> index);
  void handleSearchChanged(const QString& text);
  void pick(int index);
  void menuClosed();
  void watchScrollArea(bool on);

  AppDropdownOptions options_;
  QPointer<QWidget> child_;
  AnchoredOverlayPanel panel_;
  bool isOpen_ = false;
  std::optional<int> hoveredIndex_;
  QString searchQuery_;
  QString searchText_;  // the field's text; lives with the control
  std::vector<QMetaObject::Connection> scrollWatch_;
  quint64 lastTapTime_ = 0;  // the last press taken, to know its copies on the way up
  QPointer<QWidget> lastTapAt_;
  TimerHandle focusTimer_;
};

}  // namespace kw
