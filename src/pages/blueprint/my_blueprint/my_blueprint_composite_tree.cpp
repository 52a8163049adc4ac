#include "pages/blueprint/my_blueprint/my_blueprint_composite_tree.h"

#include <QSet>

namespace kw {

BlueprintCompositeTree buildCompositeTree(const std::vector<BlueprintCanvasGroup>& groups) {
  std::vector<const BlueprintCanvasGroup*> kept;
  std::vector<QSet<QString>> members;
  for (const BlueprintCanvasGroup& group : groups) {
    if (!group.composite) continue;
    kept.push_back(&group);
    members.emplace_back(group.nodeIds.begin(), group.nodeIds.end());
  }
  BlueprintCompositeTree tree;
  for (size_t g = 0; g < kept.size(); ++g) {
    std::optional<size_t> parent;
    for (size_t h = 0; h < kept.size(); ++h) {
      if (h == g || members[h].size() <= members[g].size() || !members[h].contains(members[g])) continue;
      // Strictly fewer wins, so the earlier group keeps a tie.
      if (!parent || members[h].size() < members[*parent].size()) parent = h;
    }
    tree[parent ? std::optional<QString>(kept[*parent]->id) : std::nullopt].push_back(*kept[g]);
  }
  return tree;
}

bool pathStartsWith(const QStringList& path, const QStringList& prefix) {
  if (path.size() < prefix.size()) return false;
  for (qsizetype i = 0; i < prefix.size(); ++i) {
    if (path.at(i) != prefix.at(i)) return false;
  }
  return true;
}

}  // namespace kw
