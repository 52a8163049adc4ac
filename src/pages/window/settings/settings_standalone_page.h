#pragma once

#include "pages/window/pending_standalone_page.h"

namespace kw {

// The page of the settings window, given the window's title. Not built yet: it shows
// the pending page.
class SettingsStandalonePage : public PendingStandalonePage {
  Q_OBJECT
 public:
  using PendingStandalonePage::PendingStandalonePage;
};

}  // namespace kw
