#pragma once

#include <QString>
#include <functional>

#include "blueprint_core/models/blueprint_document.h"

namespace kw {

// One entry of the template library: a ready-made strategy the user can start
// a new blueprint from. The editor describes template files it loads from
// disk with the same record.
struct BlueprintTemplate {
  QString id;           // such as "tpl_demo_grid_trading"
  QString name;         // display name
  QString description;  // display description
  // Builds a new document on every call.
  std::function<BlueprintDocumentPtr()> build;
};

}  // namespace kw
