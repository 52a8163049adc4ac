#include "pages/blueprint/index/graph/blueprint_canvas_groups.h"

#include "blueprint_core/models/blueprint_node_catalog.h"
#include "foundation/json_writer.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace kw {
namespace {

// Inside or on the edge.
bool containsPoint(const QRectF& rect, double x, double y) {
  return x >= rect.left() && x <= rect.right() && y >= rect.top() && y <= rect.bottom();
}

Value groupMaps(const BlueprintCanvasGroupList& groups) {
  ValueList maps;
  maps.reserve(groups.size());
  for (const BlueprintCanvasGroup& group : groups) maps.push_back(group.toJson());
  return Value(std::move(maps));
}

}  // namespace

QRectF blueprintCanvasNodeRect(const BlueprintNodeInstance& node, const BlueprintNodeSchema* schema) {
  const double header =
      node.note().trimmed().isEmpty() ? kBlueprintNodeHeaderHeight : kBlueprintNodeHeaderWithNoteHeight;
  const size_t rows = schema ? std::max(schema->inputs.size(), schema->outputs.size()) : 0;
  const double height = header + static_cast<double>(rows) * kBlueprintNodePortRowHeight + kBlueprintNodeBottomSpace;
  return QRectF(node.position(), QSizeF(kBlueprintNodeWidth, height));
}

QRectF blueprintCanvasNodeRect(const BlueprintNodeInstance& node, BlueprintNodeCatalog& catalog) {
  const BlueprintNodeSchemaPtr schema = catalog.schemaForNode(node);
  return blueprintCanvasNodeRect(node, schema.get());
}

BlueprintDocumentPtr spreadOverlappingBlueprintNodes(const BlueprintDocumentPtr& document,
                                                     BlueprintNodeCatalog& catalog) {
  if (!document || document->nodes().size() < 2) return document;
  const BlueprintNodeList& nodes = document->nodes();
  std::vector<QRectF> boxes;
  for (const BlueprintNodePtr& node : nodes) boxes.push_back(blueprintCanvasNodeRect(*node, catalog));
  // Top to bottom (then left to right), each card goes below every placed
  // card it covers, until it covers none.
  std::vector<size_t> order(boxes.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return boxes[a].top() != boxes[b].top() ? boxes[a].top() < boxes[b].top() : boxes[a].left() < boxes[b].left();
  });
  bool moved = false;
  std::vector<size_t> placed;
  for (const size_t i : order) {
    for (bool covering = true; covering;) {
      covering = false;
      for (const size_t j : placed) {
        if (!boxes[i].intersects(boxes[j])) continue;
        boxes[i].moveTop(boxes[j].bottom() + kBlueprintNodeSpreadGap);
        covering = moved = true;
      }
    }
    placed.push_back(i);
  }
  if (!moved) return document;
  BlueprintNodeList spread;
  spread.reserve(nodes.size());
  for (size_t i = 0; i < nodes.size(); ++i) {
    spread.push_back(boxes[i].topLeft() == nodes[i]->position()
                         ? nodes[i]
                         : nodes[i]->copyWith({.position = QPointF(boxes[i].left(), std::ceil(boxes[i].top()))}));
  }
  return document->copyWith({.nodes = std::move(spread)});
}

const BlueprintCanvasGroupListPtr& emptyBlueprintCanvasGroupList() {
  static const BlueprintCanvasGroupListPtr empty = std::make_shared<const BlueprintCanvasGroupList>();
  return empty;
}

std::optional<QRectF> blueprintCanvasGroupFrameRectByNodeIds(const BlueprintDocument& document,
                                                             const QStringList& memberIds, double paddingLeft,
                                                             double paddingTop, double paddingRight,
                                                             double paddingBottom, BlueprintNodeCatalog& catalog) {
  if (memberIds.isEmpty()) return std::nullopt;
  const QSet<QString> members(memberIds.begin(), memberIds.end());
  std::optional<QRectF> bounds;
  for (const BlueprintNodePtr& node : document.nodes()) {
    if (!members.contains(node->id())) continue;
    const QRectF rect = blueprintCanvasNodeRect(*node, catalog);
    bounds = bounds ? bounds->united(rect) : rect;
  }
  if (!bounds) return std::nullopt;
  return bounds->adjusted(-paddingLeft, -paddingTop, paddingRight, paddingBottom);
}

BlueprintCanvasGroupListPtr deriveBlueprintCanvasGroups(const BlueprintDocument& document,
                                                        BlueprintNodeCatalog& catalog) {
  const Value* stored = document.metadata().find(kBlueprintCanvasGroupsKey);
  if (!stored || !stored->isList() || stored->asList().empty()) return emptyBlueprintCanvasGroupList();
  QSet<QString> nodeIds;
  nodeIds.reserve(static_cast<qsizetype>(document.nodes().size()));
  for (const BlueprintNodePtr& node : document.nodes()) nodeIds.insert(node->id());

  auto groups = std::make_shared<BlueprintCanvasGroupList>();
  for (const Value& element : stored->asList()) {
    if (!element.isMap()) continue;
    BlueprintCanvasGroup group;
    try {
      group = BlueprintCanvasGroup::fromJson(element);
    } catch (const std::exception&) {
      continue;  // a padding or frame that is no number: unreadable, like a non-map
    }
    group.nodeIds.removeIf([&](const QString& id) { return !nodeIds.contains(id); });
    if (!group.frameRect()) {
      if (group.nodeIds.isEmpty()) continue;
      const std::optional<QRectF> frame =
          blueprintCanvasGroupFrameRectByNodeIds(document, group.nodeIds, group.paddingLeft, group.paddingTop,
                                                 group.paddingRight, group.paddingBottom, catalog);
      if (frame) {
        group.frameLeft = frame->left();
        group.frameTop = frame->top();
        group.frameWidth = frame->width();
        group.frameHeight = frame->height();
      }
    }
    groups->push_back(std::move(group));
  }
  return groups;
}

Value blueprintMetadataWithCanvasGroups(const Value& metadata, const BlueprintCanvasGroupList& groups) {
  Value next = metadata.shallowCopy();
  if (!next.isMap()) next = Value::map();
  if (groups.empty()) {
    next.remove(kBlueprintCanvasGroupsKey);
  } else {
    next.insert(kBlueprintCanvasGroupsKey, groupMaps(groups));
  }
  return next;
}

BlueprintDocumentPtr normalizeBlueprintCanvasGroups(const BlueprintDocumentPtr& document,
                                                    BlueprintNodeCatalog& catalog) {
  if (!document) return document;
  const Value* stored = document->metadata().find(kBlueprintCanvasGroupsKey);
  // Absent reads as no groups and stays absent; a value of another kind is
  // kept as the user's file has it until a group edit replaces it.
  if (!stored || !stored->isList()) return document;
  const BlueprintCanvasGroupListPtr groups = deriveBlueprintCanvasGroups(*document, catalog);
  if (!groups->empty() && json::write(*stored) == json::write(groupMaps(*groups))) return document;
  return document->copyWith({.metadata = blueprintMetadataWithCanvasGroups(document->metadata(), *groups)});
}

BlueprintCanvasGroupListPtr appendNodeIdsToCanvasGroup(const std::optional<QString>& groupId,
                                                       const BlueprintCanvasGroupListPtr& groups,
                                                       const QStringList& nodeIds) {
  if (!groups || groups->empty()) return groups;
  const QString id = groupId.value_or(QString()).trimmed();
  if (id.isEmpty()) return groups;
  QStringList added;
  for (const QString& nodeId : nodeIds) {
    const QString trimmed = nodeId.trimmed();
    if (!trimmed.isEmpty()) added.append(trimmed);
  }
  if (added.isEmpty()) return groups;

  const auto target = std::find_if(groups->begin(), groups->end(),
                                   [&](const BlueprintCanvasGroup& group) { return group.id == id; });
  if (target == groups->end()) return groups;
  QStringList members = target->nodeIds;
  bool changed = false;
  for (const QString& nodeId : added) {
    if (members.contains(nodeId)) continue;
    members.append(nodeId);
    changed = true;
  }
  if (!changed) return groups;
  auto next = std::make_shared<BlueprintCanvasGroupList>(*groups);
  (*next)[static_cast<size_t>(target - groups->begin())] = target->copyWith({.nodeIds = members});
  return next;
}

bool isBlueprintCanvasGroupVisibleInScope(const BlueprintCanvasGroup& group, const QSet<QString>& scopeIds,
                                          const std::optional<BlueprintCanvasGroup>& composite) {
  if (scopeIds.isEmpty()) return true;
  if (!group.nodeIds.isEmpty()) {
    return std::all_of(group.nodeIds.begin(), group.nodeIds.end(),
                       [&](const QString& id) { return scopeIds.contains(id); });
  }
  if (!composite) return false;
  const std::optional<QRectF> frame = group.frameRect();
  const std::optional<QRectF> outer = composite->frameRect();
  if (!frame || !outer) return false;
  return containsPoint(*outer, frame->left(), frame->top()) &&
         containsPoint(*outer, frame->right() - 0.001, frame->bottom() - 0.001);
}

}  // namespace kw
