#pragma once

#include "foundation/observable.h"

#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

namespace kw {

class ChartDropdownMenu;

// The untyped part of ChartDropdown<T>: a trigger (the child, filling this
// widget) that opens a menu of texts as an entry of the window's top
// overlay. At most one chart dropdown menu is open in the process: opening
// one closes the other. Any press outside the menu closes it and goes on
// to its target; a press on the trigger of the open menu only closes it.
class ChartDropdownBase : public QWidget {
 public:
  static constexpr int kMenuMaxHeight = 800;
  static constexpr int kMenuGap = 5;
  static constexpr double kMenuRadius = 4;
  static constexpr int kEdgeMargin = 8;
  static constexpr int kRightMargin = 16;
  static constexpr int kRoomToOpenDown = 120;
  static constexpr int kEmptyTriggerWidth = 40;

  explicit ChartDropdownBase(QWidget* parent = nullptr);
  ~ChartDropdownBase() override;

  // The trigger; the dropdown owns it.
  void setChild(QWidget* child);
  QWidget* child() const { return child_; }
  void setOnOpenChanged(std::function<void(bool)> onOpenChanged) { onOpenChanged_ = std::move(onOpenChanged); }
  void setMenuMaxHeight(int height) { menuMaxHeight_ = height; }
  void setMenuGap(int gap) { menuGap_ = gap; }
  void setMenuRadius(double radius) { menuRadius_ = radius; }

  bool isOpen() const { return isOpen_; }
  // The open menu, or null.
  ChartDropdownMenu* menu() const { return menu_; }
  // The trigger's rectangle in the overlay when the menu opened.
  QRect fieldRect() const { return fieldRect_; }
  // The chart dropdown whose menu is open in the process, or null.
  static ChartDropdownBase* openDropdown();

  void open();
  void close();

  QSize sizeHint() const override;

 protected:
  void setItemTexts(QStringList texts);
  // The item at index was chosen, before the menu closes.
  virtual void chosen(int index) = 0;
  // After onOpenChanged, for the kinds built on this one.
  virtual void openChanged(bool) {}
  void resizeEvent(QResizeEvent* event) override;

 private:
  void onPress(QWidget* target);
  bool contains(const QWidget* ancestor, const QWidget* widget) const;
  void choose(int index);
  void setOpenState(bool open);

  QWidget* child_ = nullptr;
  QStringList texts_;
  std::function<void(bool)> onOpenChanged_;
  int menuMaxHeight_ = kMenuMaxHeight;
  int menuGap_ = kMenuGap;
  double menuRadius_ = kMenuRadius;
  bool isOpen_ = false;
  QRect fieldRect_;
  QPointer<ChartDropdownMenu> menu_;
  Lifetime lifetime_;
};

}  // namespace kw
