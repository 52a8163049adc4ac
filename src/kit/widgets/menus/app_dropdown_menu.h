#pragma once

#include "kit/style/kit_color.h"
#include "kit/widgets/kit_action.h"
#include "kit/widgets/kit_widget.h"

#include <QPointer>

#include <optional>
#include <vector>

class QLineEdit;
class QScrollArea;

namespace kw {

class AppDropdown;
class IconWidget;
class TextWidget;

namespace detail {

// The height view takes at width: its height for the width when it wraps,
// else its size hint's.
int viewHeightAt(const QWidget* view, int width);

// Pushes colour down to every TextWidget in view (view itself included)
// and to plain Qt texts through the view's palette.
void applyMenuItemTextColor(QWidget* view, const KitColor& color);

// One row of a dropdown menu around the item's view: 14 by 9 pixels of
// padding, the accent band while hovered, a tap on release inside it.
class AppDropdownRow : public KitWidget {
  Q_OBJECT
 public:
  static constexpr int kPaddingX = 14;
  static constexpr int kPaddingY = 9;

  AppDropdownRow(QWidget* view, QWidget* parent = nullptr);

  void setHovered(bool hovered);
  bool isHovered() const { return hovered_; }
  QWidget* view() const { return view_; }

  int resizeGetHeight(int width) const override;
  QSize sizeHint() const override;

  KitAction<> onEnter;
  KitAction<> onLeave;
  KitAction<> onTap;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void kitChanged(KitChange change) override;

 private:
  void applyTextColor();

  QPointer<QWidget> view_;
  bool hovered_ = false;
  bool pressed_ = false;
};

// The one-line search field at the top of a searchable menu: a magnifier,
// the text and its hint; the accent outline while it has the focus.
class AppDropdownSearchField : public KitWidget {
  Q_OBJECT
 public:
  static constexpr int kHeight = 30;

  AppDropdownSearchField(const QString& hint, const QString& text, QWidget* parent = nullptr);

  QLineEdit* edit() const { return edit_; }
  QString hintText() const;
  void focusText();

  KitAction<const QString&> onChanged;

  QSize sizeHint() const override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void kitChanged(KitChange change) override;

 private:
  void applyLook();

  QString hint_;
  QLineEdit* edit_ = nullptr;
  IconWidget* icon_ = nullptr;
};

// The floating panel of an open AppDropdown, an entry of the window's top
// overlay: the search field when searchable, then the visible rows (or the
// empty row) in a list that scrolls past the height limit. The widget keeps
// kShadow pixels around the panel for its shadow.
class AppDropdownMenu : public KitWidget {
  Q_OBJECT
 public:
  static constexpr int kShadow = 6;
  static constexpr int kRadius = 5;
  static constexpr int kPaddingY = 4;
  static constexpr int kSearchBlock = 8 + AppDropdownSearchField::kHeight + 4;

  struct Limits {
    double height = 0;      // the tallest the panel may be
    double baseWidth = 0;   // the narrowest (the exact width when fixed)
    double maxWidth = 0;    // the widest
    bool fixedWidth = false;
  };

  AppDropdownMenu(AppDropdown* owner, Limits limits, QWidget* parent = nullptr);

  // Builds the rows of the owner's visible items again.
  void rebuildRows();
  // Marks the owner's hovered row.
  void refreshHover();
  void scrollToTop();

  AppDropdownSearchField* searchField() const { return search_; }
  QScrollArea* list() const { return list_; }
  const std::vector<AppDropdownRow*>& rows() const { return rows_; }
  // The row shown when no item is visible, else null.
  QWidget* emptyRow() const { return empty_; }
  // The panel's box inside the widget (the widget less its shadow room).
  QRect panelRect() const;
  const Limits& limits() const { return limits_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void kitChanged(KitChange change) override;

 private:
  void fit();
  void styleScrollBar();

  QPointer<AppDropdown> owner_;
  Limits limits_;
  AppDropdownSearchField* search_ = nullptr;
  QScrollArea* list_ = nullptr;
  QWidget* rowsBox_ = nullptr;
  std::vector<AppDropdownRow*> rows_;
  QWidget* empty_ = nullptr;
};

}  // namespace detail
}  // namespace kw
