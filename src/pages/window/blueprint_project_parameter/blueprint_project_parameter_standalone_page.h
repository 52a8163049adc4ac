#pragma once

#include "pages/window/pending_standalone_page.h"
#include "windowing/models/app_window_entry.h"

namespace kw {

// The page of the project-parameter window. Not built yet: it shows the pending page.
class BlueprintProjectParameterStandalonePage : public PendingStandalonePage {
  Q_OBJECT
 public:
  using PendingStandalonePage::PendingStandalonePage;

  static BlueprintProjectParameterStandalonePage* fromEntry(const AppWindowEntry& entry, QWidget* parent = nullptr);
};

}  // namespace kw
