#pragma once

#include "blueprint_core/models/blueprint_canvas_group.h"

#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <vector>

namespace kw {

// The composite groups of one document nested by containment: parent id
// (none for the top level) to its child groups in document order.
using BlueprintCompositeTree = std::map<std::optional<QString>, std::vector<BlueprintCanvasGroup>>;

// A group's parent is the smallest other composite group whose member set
// strictly contains its own (the earlier one on a tie); groups with equal
// member sets stay siblings. Plain groups are left out.
BlueprintCompositeTree buildCompositeTree(const std::vector<BlueprintCanvasGroup>& groups);

// Whether path begins with every id of prefix, in order.
bool pathStartsWith(const QStringList& path, const QStringList& prefix);

}  // namespace kw
