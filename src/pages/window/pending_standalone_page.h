#pragma once

#include "pages/not_available/not_available_page.h"

#include <QString>

namespace kw {

class WindowTitleBar;

// What a secondary window's page shows until that page is built: a title
// bar that moves and closes the window, the window's title as written and
// the line "not available yet".
class PendingStandalonePage : public NotAvailablePage {
  Q_OBJECT
 public:
  explicit PendingStandalonePage(const QString& title, QWidget* parent = nullptr);

  WindowTitleBar* titleBar() const { return titleBar_; }

 private:
  WindowTitleBar* titleBar_ = nullptr;
};

}  // namespace kw
