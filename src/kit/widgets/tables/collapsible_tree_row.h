#pragma once

#include "kit/widgets/kit_widget.h"
#include "kit/widgets/tables/collapsible_tree_node.h"

#include <QPointer>

#include <functional>
#include <optional>

namespace kw {

class CollapsibleTreeToggle;
class IconWidget;

// How a row stands in its tree, decided by the tree.
struct CollapsibleTreeRowShape {
  bool isRoot = false;
  bool hasChildren = false;
  bool expanded = false;
  bool selected = false;
};

// What a row asks of its tree.
struct CollapsibleTreeRowHooks {
  std::function<void()> select;
  std::function<void()> toggle;
  QPointer<QWidget> tree;  // secondary presses are reported in its coordinates
};

// The box of one tree node's row (inside the tree's row inset and
// indentation): the toggle column, the icon, the label and the trailing
// view, on the selection's tint and outline. A press of any button on it,
// its children included, selects the node first.
class CollapsibleTreeRow : public KitWidget {
  Q_OBJECT
 public:
  static constexpr int kBorder = 1;
  static constexpr int kToggleColumn = 20;
  static constexpr int kToggleGap = 6;
  static constexpr int kIconGap = 8;
  static constexpr int kTrailingGap = 8;
  static constexpr int kEmptyToggleEdge = 12;
  static constexpr double kSelectedFillOpacity = 0.1;
  static inline const TextStyle kLabelStyle{.color = KitColorRole::bodyText, .size = 12, .weight = 500};

  CollapsibleTreeRow(const CollapsibleTreeNode& node, CollapsibleTreeRowShape shape, CollapsibleTreeRowHooks hooks,
                     QWidget* parent = nullptr);

  const QString& id() const { return id_; }
  const CollapsibleTreeRowShape& shape() const { return shape_; }
  // The same node handed again at an update, in its new shape: the parts
  // that show as before stay, the others are built afresh.
  void setNode(const CollapsibleTreeNode& node, CollapsibleTreeRowShape shape);
  void setExpanded(bool expanded);
  void setSelected(bool selected);
  // The tree let the row go: it reacts to nothing more.
  void retire();

  // Null when the row shows the empty box instead.
  CollapsibleTreeToggle* toggle() const { return toggle_; }
  IconWidget* icon() const { return icon_; }
  QWidget* shownTitle() const;
  QWidget* trailing() const { return trailing_; }

  // A part's height at a width: by its height for width, else its size hint.
  static int heightAt(const QWidget* w, int width);

  int resizeGetHeight(int width) const override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void kitChanged(KitChange change) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  // What a part was built from: a built view of the same key, or a text
  // view again, is shown by the widget already there.
  struct PartSource {
    bool built = false;
    QString key{};
  };
  QWidget* makePart(const CollapsibleTreeView& view, PartSource& source);
  QWidget* updatePart(QWidget* part, PartSource& source, const CollapsibleTreeView* view, bool& changed);
  void dropPart(QWidget* part);
  bool wantsToggle(const CollapsibleTreeNode& node) const;
  struct Columns {
    int labelLeft = 0;
    int labelWidth = 0;
    int trailingLeft = 0;
  };
  Columns columnsAt(int width) const;
  int contentHeight(int width) const;
  void placeChildren();
  void remeasure();
  void watch(QWidget* widget);
  void syncToggle();
  void runHook(const std::function<void()>& hook);

  QString id_;
  CollapsibleTreeRowShape shape_;
  CollapsibleTreeRowHooks hooks_;
  KitAction<> onTap_;
  KitAction<> onDoubleTap_;
  KitAction<const CollapsibleTreeTapDetails&> onSecondaryTapDown_;
  CollapsibleTreeToggle* toggle_ = nullptr;
  IconWidget* icon_ = nullptr;
  QWidget* title_ = nullptr;
  QWidget* selectedTitle_ = nullptr;
  QWidget* trailing_ = nullptr;
  PartSource titleSource_;
  PartSource selectedTitleSource_;
  PartSource trailingSource_;
  // The heights at the last two widths asked for (the tree and its scroll
  // view ask at two), until a part changes.
  struct Measure {
    int width = -1;
    int height = 0;
  };
  mutable Measure measured_[2];
  mutable std::optional<QSize> measuredHint_;
  bool pressed_ = false;
  bool retired_ = false;
};

}  // namespace kw
