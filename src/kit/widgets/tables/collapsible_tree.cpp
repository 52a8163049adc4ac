/*
 * Shows a forest of nodes as a vertical stack of row widgets, with connector lines painted on the
 * tree itself. syncNodes reconciles expansion and selection with the options, flatten turns the
 * nodes into rows and gaps in display order, and rebuild matches that list with the row widgets at
 * hand before layoutRows places them. The entries point into options_.nodes, so they must be
 * rebuilt whenever the options are replaced. Expansion and selection go by node id, so nodes
 * sharing an id share their state.
 */
#include "kit/widgets/tables/collapsible_tree.h"

#include "kit/widgets/tables/collapsible_tree_row.h"
#include "kit/widgets/tables/collapsible_tree_toggle.h"

#include <QCoreApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QSet>

#include <algorithm>

namespace kw {
namespace {

// The rows under a node: its children and, for a root, its placeholder.
std::vector<const CollapsibleTreeNode*> childrenOf(const CollapsibleTreeNode& node, bool isRoot) {
  std::vector<const CollapsibleTreeNode*> kids;
  kids.reserve(node.children.size() + 1);
  for (const CollapsibleTreeNode& child : node.children) kids.push_back(&child);
  // The placeholder goes last, so it takes the last child's connector, and a root with nothing
  // else still counts as having children and can expand.
  if (isRoot && node.placeholderChild) kids.push_back(node.placeholderChild.get());
  return kids;
}

}  // namespace

CollapsibleTree::CollapsibleTree(CollapsibleTreeOptions options, QWidget* parent)
    : KitWidget(parent), options_(std::move(options)) {
  setHeightForWidth(true);
  syncNodes();
  rebuild({}, {});
}

CollapsibleTree::~CollapsibleTree() = default;

void CollapsibleTree::setOptions(CollapsibleTreeOptions options) {
  // Taken while the old nodes live: the entries point into them.
  RowsById byId;
  for (Entry& entry : entries_) {
    if (entry.kind != EntryKind::row) continue;
    // rebuild calls rowWrapper only for a new row, so a wrapped row carried over would keep the
    // wrapper of the old options.
    if (entry.placed != entry.row || entry.node->rowWrapper) {
      retire(entry);
      continue;
    }
    // Entries with equal node and parent ids queue up in display order, and rebuild takes them
    // from the front, so the first duplicate gets the first row again.
    byId[rowId(entry)].push_back({entry.row, entry.placed});
  }
  entries_.clear();
  options_ = std::move(options);
  syncNodes();
  rebuild({}, std::move(byId));
}

// Walks without recursion: a deep tree costs no stack.
void CollapsibleTree::syncNodes() {
  QSet<QString> seen;
  std::vector<std::pair<const CollapsibleTreeNode*, bool>> pending;  // node, is a root
  for (auto it = options_.nodes.rbegin(); it != options_.nodes.rend(); ++it) pending.emplace_back(&*it, true);
  while (!pending.empty()) {
    const auto [node, isRoot] = pending.back();
    pending.pop_back();
    seen.insert(node->id);
    const auto state = expansion_.find(node->id);
    if (state == expansion_.end()) {
      expansion_.insert(node->id, node->expanded);
    } else if (node->expanded && !state.value()) {
      // New options can open a node but not close one: expanded = true reopens a node that was
      // collapsed, while expanded = false leaves an open node open.
      state.value() = true;
    }
    const std::vector<const CollapsibleTreeNode*> kids = childrenOf(*node, isRoot);
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) pending.emplace_back(*it, false);
  }
  // An id that is gone loses its state and would start from its expanded flag on return. Nodes
  // under collapsed ones count as seen, since the walk enters them regardless.
  expansion_.removeIf([&](const auto& state) { return !seen.contains(state.key()); });
  if (selected_ && !seen.contains(*selected_)) selected_.reset();
}

std::optional<bool> CollapsibleTree::expansionState(const QString& id) const {
  const auto it = expansion_.constFind(id);
  if (it == expansion_.cend()) return std::nullopt;
  return it.value();
}

std::vector<CollapsibleTree::Entry> CollapsibleTree::flatten() const {
  struct Visit {
    Entry entry;
    int topGap = 0;
    int bottomGap = 0;
    bool bottomGapOnly = false;  // the node's gap, after its children
  };
  const int rootGap = kitPixels(options_.rootSpacing);
  // Only a first child gets a top gap, and only a node with a later sibling a bottom gap. A single
  // expanded root with leaves A and B gives: root, top gap, A, A's bottom gap, B.
  std::vector<Entry> out;
  std::vector<Visit> pending;
  const int roots = static_cast<int>(options_.nodes.size());
  for (int i = roots - 1; i >= 0; --i) {
    const bool last = i == roots - 1;
    pending.push_back({.entry = {.node = &options_.nodes[i], .isLast = last}, .bottomGap = last ? 0 : rootGap});
  }
  while (!pending.empty()) {
    Visit visit = std::move(pending.back());
    pending.pop_back();
    Entry& entry = visit.entry;
    if (visit.bottomGapOnly) {
      entry.kind = EntryKind::bottomGap;
      out.push_back(std::move(entry));
      continue;
    }
    const bool isRoot = entry.depth == 0;
    const std::vector<const CollapsibleTreeNode*> kids = childrenOf(*entry.node, isRoot);
    entry.hasChildren = !kids.empty();
    if (visit.topGap > 0) {
      Entry gap = entry;
      gap.kind = EntryKind::topGap;
      gap.gap = visit.topGap;
      out.push_back(std::move(gap));
    }
    out.push_back(entry);
    Entry gap = entry;
    gap.gap = visit.bottomGap;
    const bool expanded = expansion_.value(entry.node->id, entry.node->expanded);
    if (!entry.hasChildren || !expanded) {
      if (visit.bottomGap > 0) {
        gap.kind = EntryKind::bottomGap;
        out.push_back(std::move(gap));
      }
      continue;
    }
    // Pushed before the children, so it is popped after the whole subtree: the gap stands below
    // the last descendant, not directly below the node's row.
    if (visit.bottomGap > 0) pending.push_back({.entry = std::move(gap), .bottomGapOnly = true});
    std::vector<bool> ancestors = entry.ancestorsLast;
    // One flag per ancestor, from the root down, so the list is as long as the node is deep;
    // paintConnectors indexes it by depth.
    ancestors.push_back(entry.isLast);
    const int childGap = isRoot ? kRootChildGap : kChildGap;
    const int n = static_cast<int>(kids.size());
    for (int k = n - 1; k >= 0; --k) {
      pending.push_back({.entry = {.node = kids[k],
                                   .parent = entry.node,
                                   .depth = entry.depth + 1,
                                   .ancestorsLast = ancestors,
                                   .isLast = k == n - 1},
                         .topGap = k == 0 ? childGap : 0,
                         .bottomGap = k == n - 1 ? 0 : childGap});
    }
  }
  return out;
}

void CollapsibleTree::rebuild(RowsByNode byNode, RowsById byId) {
  entries_ = flatten();
  for (Entry& entry : entries_) {
    if (entry.kind != EntryKind::row) continue;
    const QString& id = entry.node->id;
    const CollapsibleTreeRowShape shape{.isRoot = entry.depth == 0,
                                        .hasChildren = entry.hasChildren,
                                        .expanded = expansion_.value(id, entry.node->expanded),
                                        .selected = selected_ == id};
    // After a toggle the nodes are the same objects, so a row found by its node and parent
    // pointers needs only its new expanded and selected state. Taking it out of byNode spares it
    // from being retired below.
    if (const auto it = byNode.find(RowKey{entry.node, entry.parent}); it != byNode.end()) {
      entry.row = it->second.row;
      entry.placed = it->second.placed;
      byNode.erase(it);
      entry.row->setExpanded(shape.expanded);
      entry.row->setSelected(shape.selected);
      continue;
    }
    if (!entry.node->rowWrapper) {
      // A reused row keeps the callbacks it was built with, which hold a copy of the id, so it may
      // serve only a node of the same id. setNode hands it the node from the new options.
      const auto it = byId.find(rowId(entry));
      if (it != byId.end() && !it->empty()) {
        entry.row = it->front().row;
        entry.placed = it->front().placed;
        it->pop_front();
        entry.row->setNode(*entry.node, shape);
        continue;
      }
    }
    entry.row = new CollapsibleTreeRow(
        *entry.node, shape, {.select = [this, id] { select(id); }, .toggle = [this, id] { toggle(id); }, .tree = this});
    entry.placed = entry.row;
    if (entry.node->rowWrapper) {
      if (QWidget* wrapped = entry.node->rowWrapper(entry.row)) entry.placed = wrapped;
      // A row the wrapper left without a parent becomes a child of placed, so that deleting placed
      // deletes the row too.
      if (entry.row->parentWidget() == nullptr && entry.placed != entry.row) entry.row->setParent(entry.placed);
    }
    entry.placed->setParent(this);
    entry.placed->show();
  }
  const auto letGo = [this](const KeptRow& gone) {
    Entry entry{.row = gone.row, .placed = gone.placed};
    retire(entry);
  };
  // What is left in the maps matched no entry, such as the rows under a node just collapsed.
  // Expanding it builds them anew, and expansion_ still knows which were open.
  for (const auto& [key, gone] : byNode) letGo(gone);
  for (const QList<KeptRow>& gone : std::as_const(byId)) std::for_each(gone.begin(), gone.end(), letGo);
  layoutRows();
  updateGeometry();
}

CollapsibleTree::RowId CollapsibleTree::rowId(const Entry& entry) {
  return entry.parent ? RowId{.id = entry.node->id, .parent = entry.parent->id}
                      : RowId{.id = entry.node->id, .isRoot = true};
}

void CollapsibleTree::retire(Entry& entry) {
  entry.row->retire();
  entry.placed->hide();
  // Later: the row may be the one whose press or tap is running now.
  entry.placed->deleteLater();
}

int CollapsibleTree::boxWidth(int depth, int width) const {
  // Never narrower than the toggle column, where the elbow ends.
  return std::max(width - kRightIndent - kInsetX - boxLeft(depth), kToggleColumn + 2 * CollapsibleTreeRow::kBorder);
}

std::vector<int> CollapsibleTree::entryHeights(int width) const {
  std::vector<int> heights;
  heights.reserve(entries_.size());
  for (const Entry& entry : entries_) {
    heights.push_back(entry.kind == EntryKind::row
                          ? CollapsibleTreeRow::heightAt(entry.placed, boxWidth(entry.depth, width)) + 2 * kInsetY
                          : entry.gap);
  }
  return heights;
}

// Stacks the entries from the top: heights 40, 4 and 40 give tops 0, 40 and 44. lines_ keeps what
// the connectors depend on from the last layout, and a repaint is asked for only when some entry
// differs.
void CollapsibleTree::layoutRows() {
  const std::vector<int> heights = entryHeights(width());
  bool linesChanged = lines_.size() != entries_.size();
  lines_.resize(entries_.size());
  int top = 0;
  for (size_t i = 0; i < entries_.size(); ++i) {
    Entry& entry = entries_[i];
    entry.top = top;
    entry.height = heights[i];
    top += heights[i];
    Lines lines{.kind = entry.kind,
                .depth = entry.depth,
                .top = entry.top,
                .height = entry.height,
                .isLast = entry.isLast,
                .ancestorsLast = entry.ancestorsLast};
    if (lines_[i] != lines) {
      lines_[i] = std::move(lines);
      linesChanged = true;
    }
    if (entry.kind != EntryKind::row) continue;
    entry.placed->setGeometry(boxLeft(entry.depth), entry.top + kInsetY, boxWidth(entry.depth, width()),
                              std::max(0, entry.height - 2 * kInsetY));
  }
  if (linesChanged) update();
}

int CollapsibleTree::resizeGetHeight(int width) const {
  int total = 0;
  for (int h : entryHeights(width)) total += h;
  return total;
}

QSize CollapsibleTree::sizeHint() const {
  int w = 0;
  for (const Entry& entry : entries_) {
    if (entry.kind != EntryKind::row) continue;
    // Adds back what boxWidth takes off, so a tree of the hinted width gives the widest row the
    // width it asked for.
    w = std::max(w, boxLeft(entry.depth) + entry.placed->sizeHint().width() + kRightIndent + kInsetX);
  }
  return {w, resizeGetHeight(w)};
}

void CollapsibleTree::resizeEvent(QResizeEvent*) { layoutRows(); }

bool CollapsibleTree::event(QEvent* event) {
  if (event->type() == QEvent::LayoutRequest) {
    // Cleared before the work, so a language change from here on posts a new request.
    layoutPosted_ = false;
    layoutRows();
    updateGeometry();
    return true;
  }
  return KitWidget::event(event);
}

void CollapsibleTree::kitChanged(KitChange change) {
  // Measured once the labels have dropped their old language's sizes.
  if (change != KitChange::locale || std::exchange(layoutPosted_, true)) return;
  QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
}

// With a repeated id the first row in display order answers. Null also covers a node hidden under
// a collapsed ancestor. The pointer leads into entries_ and holds only until the next rebuild.
const CollapsibleTree::Entry* CollapsibleTree::firstRow(const QString& id) const {
  const auto it = std::find_if(entries_.begin(), entries_.end(),
                               [&](const Entry& e) { return e.kind == EntryKind::row && e.node->id == id; });
  return it == entries_.end() ? nullptr : &*it;
}

QStringList CollapsibleTree::shownIds() const {
  QStringList ids;
  for (const Entry& entry : entries_) {
    if (entry.kind == EntryKind::row) ids.push_back(entry.node->id);
  }
  return ids;
}

QRect CollapsibleTree::rowBand(const QString& id) const {
  const Entry* entry = firstRow(id);
  return entry == nullptr ? QRect() : QRect(0, entry->top, width(), entry->height);
}

QRect CollapsibleTree::rowBox(const QString& id) const {
  const Entry* entry = firstRow(id);
  return entry == nullptr ? QRect() : entry->placed->geometry();
}

QRect CollapsibleTree::toggleRect(const QString& id) const {
  const Entry* entry = firstRow(id);
  if (entry == nullptr || entry->row->toggle() == nullptr) return {};
  // The toggle may sit inside a wrapper, so its position is mapped up through the parents.
  return {entry->row->toggle()->mapTo(this, QPoint(0, 0)), entry->row->toggle()->size()};
}

CollapsibleTreeRow* CollapsibleTree::row(const QString& id) const {
  const Entry* entry = firstRow(id);
  return entry == nullptr ? nullptr : entry->row;
}

void CollapsibleTree::select(const QString& id) {
  if (selected_ == id) return;
  selected_ = id;
  for (Entry& entry : entries_) {
    if (entry.kind == EntryKind::row) entry.row->setSelected(entry.node->id == id);
  }
  layoutRows();  // a selected title may be of another height
}

void CollapsibleTree::toggle(const QString& id) {
  // Only the state flips. The nodes stay where they are, so their addresses can serve as keys, and
  // rebuild keeps the toggled row itself along with the others still shown.
  expansion_.insert(id, !expansion_.value(id, false));
  RowsByNode byNode;
  for (const Entry& entry : entries_) {
    if (entry.kind != EntryKind::row) continue;
    byNode.emplace(RowKey{entry.node, entry.parent}, KeptRow{entry.row, entry.placed});
  }
  rebuild(std::move(byNode), {});
}

void CollapsibleTree::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const QRect dirty = event->rect();
  for (const Entry& entry : entries_) {
    // Entries are in order of top, so the loop can stop at the first one below the dirty area.
    // QRect::bottom is inclusive: for a dirty area of 100 to 119, an entry at 60 of height 40 is
    // skipped and one at 119 is drawn.
    if (entry.top + entry.height <= dirty.top()) continue;
    if (entry.top > dirty.bottom()) break;
    paintConnectors(painter, entry);
  }
}

// One-pixel lines: the ancestors' that pass by, the node's own and, on a
// row, the elbow into its toggle column.
void CollapsibleTree::paintConnectors(QPainter& painter, const Entry& entry) const {
  const QColor line = color(KitColorRole::track);
  const int depth = entry.depth;
  for (int k = 0; k < depth; ++k) {
    // Column k carries a line past this entry only while the ancestor at depth k has a sibling
    // further down.
    if (!entry.ancestorsLast[k]) painter.fillRect(connectorX(k), entry.top, 1, entry.height, line);
  }
  const int own = connectorX(depth);
  if (entry.kind != EntryKind::row) {
    // The gap above a first child carries the line down from its parent even when that child is
    // also the last.
    if (entry.kind == EntryKind::topGap || !entry.isLast) painter.fillRect(own, entry.top, 1, entry.height, line);
    return;
  }
  const int middle = entry.height / 2;
  // A last child's line stops at its elbow: with height 40, middle is 20 and the line covers
  // pixels 0 to 20. A root's row has no vertical line of its own.
  if (depth > 0) painter.fillRect(own, entry.top, 1, entry.isLast ? middle + 1 : entry.height, line);
  painter.fillRect(own, entry.top + middle, boxLeft(depth) + kToggleColumn - own, 1, line);
}

}  // namespace kw
