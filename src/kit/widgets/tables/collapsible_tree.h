#pragma once

#include "kit/widgets/kit_widget.h"
#include "kit/widgets/tables/collapsible_tree_node.h"

#include <QHash>
#include <QList>
#include <QRect>
#include <QStringList>

#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace kw {

class CollapsibleTreeRow;

// A forest of nodes as indented rows joined by connector lines, with an
// expand/collapse toggle per branch and one selected row. The owner builds
// the nodes from its own state and hands them over with setOptions(); the
// tree keeps only the expansion state and the selection, by node id:
//   - every update stores the `expanded` flag of an id it has not seen, and
//     expands again a node whose flag is true;
//   - ids that are gone lose their state, and a gone selected id clears the
//     selection.
// A press of any button on a row selects it; a tap, a double tap (which
// toggles a row with children) and a secondary press go to the node's
// actions. Connector lines are painted by the tree behind the rows.
class CollapsibleTree : public KitWidget {
  Q_OBJECT
 public:
  static constexpr int kInsetX = 15;  // the row inset, left and right
  static constexpr int kInsetY = 4;   // and top and bottom
  static constexpr int kLevelStep = 26;
  static constexpr int kToggleColumn = 20;
  static constexpr int kConnectorX = 6;  // the line's x inside a column
  static constexpr int kRightIndent = 6;
  static constexpr int kRootChildGap = 10;  // above the first and between the children of a root
  static constexpr int kChildGap = 7;       // the same deeper down

  explicit CollapsibleTree(CollapsibleTreeOptions options = {}, QWidget* parent = nullptr);
  ~CollapsibleTree() override;

  // Every call is an update: the nodes are new records.
  void setOptions(CollapsibleTreeOptions options);
  const CollapsibleTreeOptions& options() const { return options_; }

  const std::optional<QString>& selectedId() const { return selected_; }
  // The stored expansion state of an id; none for an id the tree does not track.
  std::optional<bool> expansionState(const QString& id) const;
  // The ids of the shown rows, top to bottom.
  QStringList shownIds() const;
  // The first shown row of an id (empty when none): the band its connectors
  // are painted in, the box that reacts to the pointer, and its toggle.
  QRect rowBand(const QString& id) const;
  QRect rowBox(const QString& id) const;
  QRect toggleRect(const QString& id) const;
  CollapsibleTreeRow* row(const QString& id) const;
  // x of column k's connector line.
  static int connectorX(int column) { return kInsetX + kLevelStep * column + kConnectorX; }

  int resizeGetHeight(int width) const override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;
  void kitChanged(KitChange change) override;

 private:
  enum class EntryKind { row, topGap, bottomGap };
  struct Entry {
    EntryKind kind = EntryKind::row;
    const CollapsibleTreeNode* node = nullptr;
    const CollapsibleTreeNode* parent = nullptr;
    int depth = 0;
    std::vector<bool> ancestorsLast{};  // one per ancestor, root first
    bool isLast = false;
    bool hasChildren = false;
    int gap = 0;  // gap entries: their height
    CollapsibleTreeRow* row = nullptr;
    QWidget* placed = nullptr;  // the row, or what the owner wrapped it in
    int top = 0;
    int height = 0;
  };
  struct KeptRow {
    CollapsibleTreeRow* row = nullptr;
    QWidget* placed = nullptr;
  };
  using RowKey = std::pair<const CollapsibleTreeNode*, const CollapsibleTreeNode*>;  // node, parent
  struct RowId {
    QString id{};
    QString parent{};  // its id; none for a root
    bool isRoot = false;
    bool operator==(const RowId&) const = default;
    friend size_t qHash(const RowId& key, size_t seed = 0) { return qHashMulti(seed, key.id, key.parent, key.isRoot); }
  };
  using RowsByNode = std::map<RowKey, KeptRow>;
  // Mostly one row an id: a list, where a deque would allocate a whole block.
  using RowsById = QHash<RowId, QList<KeptRow>>;
  static RowId rowId(const Entry& entry);

  void syncNodes();
  std::vector<Entry> flatten() const;
  // Lays the rows out anew: a row there was for the same node record keeps
  // its state, one for the same id under the same parent takes the new
  // node; the others are made, and those left over let go.
  void rebuild(RowsByNode byNode, RowsById byId);
  void layoutRows();
  std::vector<int> entryHeights(int width) const;
  int boxLeft(int depth) const { return kInsetX + kLevelStep * depth; }
  int boxWidth(int depth, int width) const;
  const Entry* firstRow(const QString& id) const;
  void select(const QString& id);
  void toggle(const QString& id);
  void paintConnectors(QPainter& painter, const Entry& entry) const;
  void retire(Entry& entry);

  // What the connectors were last painted from: they are painted again
  // only when it changes.
  struct Lines {
    EntryKind kind = EntryKind::row;
    int depth = 0;
    int top = 0;
    int height = 0;
    bool isLast = false;
    std::vector<bool> ancestorsLast{};
    bool operator==(const Lines&) const = default;
  };

  CollapsibleTreeOptions options_;
  std::vector<Lines> lines_;
  QHash<QString, bool> expansion_;
  std::optional<QString> selected_;
  std::vector<Entry> entries_;
  bool layoutPosted_ = false;
};

}  // namespace kw
