#pragma once

#include "blueprint_core/models/blueprint_canvas_group.h"
#include "blueprint_core/models/blueprint_document.h"
#include "blueprint_core/models/blueprint_node_schema.h"
#include "foundation/value.h"

#include <QRectF>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace kw {

class BlueprintNodeCatalog;

using BlueprintCanvasGroupList = std::vector<BlueprintCanvasGroup>;
using BlueprintCanvasGroupListPtr = std::shared_ptr<const BlueprintCanvasGroupList>;

// The metadata key the groups are stored under, as a list of group maps.
inline const QString kBlueprintCanvasGroupsKey = QStringLiteral("canvasGroups");

// The one node box of the canvas, in canvas units: 228 wide from the node's
// position, a 36 title bar (51 with a note), a 22 row per port row (the
// larger of the schema's inputs and outputs, none without a schema) and 10
// below. Painting, hit tests, bounds, centring and group frames all use it.
inline constexpr double kBlueprintNodeWidth = 228;
inline constexpr double kBlueprintNodeHeaderHeight = 36;
inline constexpr double kBlueprintNodeHeaderWithNoteHeight = 51;
inline constexpr double kBlueprintNodePortRowHeight = 22;
inline constexpr double kBlueprintNodeBottomSpace = 10;
QRectF blueprintCanvasNodeRect(const BlueprintNodeInstance& node, const BlueprintNodeSchema* schema);
// With the node's schema from the catalog (per-node ports for dynamic nodes).
QRectF blueprintCanvasNodeRect(const BlueprintNodeInstance& node, BlueprintNodeCatalog& catalog);

// The document with its node boxes moved apart where they cover one another
// (a template placed by positions alone): from the top, a card that covers
// one above it moves down to the gap below that one; x never changes, so
// columns and the order within each column stay as placed. The same
// document when no two boxes overlap.
inline constexpr double kBlueprintNodeSpreadGap = 16;
BlueprintDocumentPtr spreadOverlappingBlueprintNodes(const BlueprintDocumentPtr& document,
                                                     BlueprintNodeCatalog& catalog);

// The empty list every caller without groups shares.
const BlueprintCanvasGroupListPtr& emptyBlueprintCanvasGroupList();

// The union of the member nodes' boxes grown by the paddings; none when no
// member is a node of the document.
std::optional<QRectF> blueprintCanvasGroupFrameRectByNodeIds(const BlueprintDocument& document,
                                                             const QStringList& memberIds, double paddingLeft,
                                                             double paddingTop, double paddingRight,
                                                             double paddingBottom, BlueprintNodeCatalog& catalog);

// The document's groups as the canvas sees them: read from the metadata (a
// value that is no list reads as none; unreadable elements are skipped),
// members filtered to the document's nodes, a group left without members
// kept only with a valid stored frame, and a frame computed from the
// members where none is stored. Stored order.
BlueprintCanvasGroupListPtr deriveBlueprintCanvasGroups(const BlueprintDocument& document,
                                                        BlueprintNodeCatalog& catalog);

// A copy of the metadata with the groups' maps under the key, or without
// the key when there are none.
Value blueprintMetadataWithCanvasGroups(const Value& metadata, const BlueprintCanvasGroupList& groups);

// The document with its derived groups written back, or the very same
// document when the stored list already reads as them. A stored value that
// is no list is left alone: only a group edit replaces it.
BlueprintDocumentPtr normalizeBlueprintCanvasGroups(const BlueprintDocumentPtr& document,
                                                    BlueprintNodeCatalog& catalog);

// Adds the node ids to the members of the group with that id. Gives back
// the very same list object when nothing was added (no group id, no id
// left after trimming, all members already).
BlueprintCanvasGroupListPtr appendNodeIdsToCanvasGroup(const std::optional<QString>& groupId,
                                                       const BlueprintCanvasGroupListPtr& groups,
                                                       const QStringList& nodeIds);

// Whether a group shows while `composite` (with member set `scopeIds`) is
// entered; every group shows at the top level (empty scope).
bool isBlueprintCanvasGroupVisibleInScope(const BlueprintCanvasGroup& group, const QSet<QString>& scopeIds,
                                          const std::optional<BlueprintCanvasGroup>& composite);

}  // namespace kw
