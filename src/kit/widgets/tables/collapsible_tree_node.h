#pragma once

#include "kit/style/text_style.h"
#include "kit/widgets/icons/icon_widget.h"
#include "kit/widgets/kit_action.h"

#include <QPointF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

class QWidget;

namespace kw {

// A part of a tree row the owner supplies: a text (a translation key) shown
// on one line, in its own style or the row's when it brings none, or a view
// of the owner's. The tree keeps the row of a node whose id stays under the
// same parent from one update to the next; a kept row shows a new text in
// its label, and builds a view of the owner's afresh unless the view's key
// is set and the same as the one it was built with (the owner's promise
// that it would build the same view again).
struct CollapsibleTreeView {
  CollapsibleTreeView() = default;
  CollapsibleTreeView(QString text, std::optional<TextStyle> style = std::nullopt)  // NOLINT: a text is a view
      : text(std::move(text)), style(std::move(style)) {}
  template <class F>
    requires(std::is_invocable_r_v<QWidget*, F&> && !std::is_same_v<std::decay_t<F>, CollapsibleTreeView>)
  CollapsibleTreeView(F&& build) : build(std::forward<F>(build)) {}  // NOLINT: a builder is a view
  template <class F>
    requires(std::is_invocable_r_v<QWidget*, F&> && !std::is_same_v<std::decay_t<F>, CollapsibleTreeView>)
  CollapsibleTreeView(F&& build, QString key) : build(std::forward<F>(build)), key(std::move(key)) {}

  QString text{};
  std::optional<TextStyle> style{};
  std::function<QWidget*()> build{};  // wins over text when set
  QString key{};                      // with build: what the built view shows and does
};

// Where a secondary press landed, handed to the node's owner (which opens
// its context menu there).
struct CollapsibleTreeTapDetails {
  QString id;
  QPointF localPosition;   // in the tree
  QPointF globalPosition;  // on the screen
};

// One node of a CollapsibleTree, built by the owner from its own state.
struct CollapsibleTreeNode {
  QString id;  // keys the expansion state and the selection: unique in the tree
  CollapsibleTreeView title{};
  std::optional<CollapsibleTreeView> selectedTitle{};  // instead of title while selected
  std::optional<IconWidgetOptions> icon{};             // between the toggle and the label
  std::optional<CollapsibleTreeView> trailing{};       // at the row's right end
  std::vector<CollapsibleTreeNode> children{};
  // Roots only: one more child after the children ("no accounts" in an
  // empty group); ignored below the roots.
  std::shared_ptr<const CollapsibleTreeNode> placeholderChild{};
  // The state of a node the tree has not seen; when true it also expands
  // the node again at every update.
  bool expanded = false;
  bool showToggle = true;
  KitAction<> onTap{};
  KitAction<> onDoubleTap{};  // rows without children; a double tap toggles the others
  KitAction<const CollapsibleTreeTapDetails&> onSecondaryTapDown{};  // after the row is selected
  // Wraps the built row (a drag source, say): the result must hold the row
  // and lay it out (or be the row itself); none keeps the row as it is. A
  // wrapped row is built afresh at every update.
  std::function<QWidget*(QWidget* row)> rowWrapper{};
};

struct CollapsibleTreeOptions {
  std::vector<CollapsibleTreeNode> nodes{};  // the roots
  double rootSpacing = 0;                    // the gap after every root but the last
};

}  // namespace kw
