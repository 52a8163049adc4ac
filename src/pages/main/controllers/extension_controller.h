#pragma once

#include "foundation/service_registry.h"

namespace kw {

// The extension market's controller; the market comes with a later issue.
class ExtensionController : public Service {
 public:
  ExtensionController() = default;

  // Entering the market tab would reload the market; until it exists this
  // only says so.
  void refreshOnEnter();
};

}  // namespace kw
