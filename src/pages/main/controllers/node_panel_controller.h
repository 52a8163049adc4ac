#pragma once

#include "foundation/service_registry.h"

namespace kw {

// The node panel's controller; the editor views come with a later issue.
class NodePanelController : public Service {
 public:
  NodePanelController() = default;
};

}  // namespace kw
