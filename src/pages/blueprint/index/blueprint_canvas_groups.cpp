#include "pages/blueprint/index/blueprint_canvas_groups.h"

namespace kw {

BlueprintCanvasGroupListPtr appendNodeIdsToCanvasGroup(const std::optional<QString>&,
                                                       const BlueprintCanvasGroupListPtr& groups,
                                                       const QStringList&) {
  return groups;
}

}  // namespace kw
