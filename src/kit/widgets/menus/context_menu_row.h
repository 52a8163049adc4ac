#pragma once

#include "kit/widgets/kit_widget.h"
#include "kit/widgets/menus/context_menu_item.h"

#include <QPointer>

namespace kw {

class IconWidget;
class TextWidget;

namespace detail {

// One row of a context menu panel: a divider line, or the leading icon box
// (with showIcons), the label, the shortcut label and, for a row that opens
// a sub-menu, a chevron. The panel handles the pointer: a row only shows.
class ContextMenuRow : public KitWidget {
  Q_OBJECT
 public:
  ContextMenuRow(ContextMenuItem item, bool showIcons, bool inSubMenu, QWidget* parent = nullptr);

  void setHovered(bool hovered);
  bool isHovered() const { return hovered_; }
  const ContextMenuItem& item() const { return item_; }

  TextWidget* label() const { return label_; }
  TextWidget* shortcut() const { return shortcut_; }
  IconWidget* chevron() const { return chevron_; }
  QWidget* leading() const { return leading_; }
  // The colour of the label and of every text inside the leading control.
  KitColor textColor() const;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void build(bool inSubMenu);
  void applyColors();
  void layoutParts();

  ContextMenuItem item_;
  bool showIcons_;
  bool hovered_ = false;
  QPointer<QWidget> leading_;
  TextWidget* label_ = nullptr;
  TextWidget* shortcut_ = nullptr;
  IconWidget* chevron_ = nullptr;
};

}  // namespace detail
}  // namespace kw
