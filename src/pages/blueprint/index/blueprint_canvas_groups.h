#pragma once

#include "blueprint_core/models/blueprint_canvas_group.h"

#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace kw {

using BlueprintCanvasGroupList = std::vector<BlueprintCanvasGroup>;
using BlueprintCanvasGroupListPtr = std::shared_ptr<const BlueprintCanvasGroupList>;

// Adds the node ids to the members of the group with that id. Gives back
// the very same list object when nothing was added (no group id, no id
// left after trimming, all members already).
BlueprintCanvasGroupListPtr appendNodeIdsToCanvasGroup(const std::optional<QString>& groupId,
                                                       const BlueprintCanvasGroupListPtr& groups,
                                                       const QStringList& nodeIds);

}  // namespace kw
