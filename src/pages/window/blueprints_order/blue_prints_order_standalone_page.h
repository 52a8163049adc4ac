#pragma once

#include "pages/window/standalone_page_host.h"
#include "windowing/models/app_window_entry.h"

#include <QString>

namespace kw {

class BluePrintsOrderPage;
class BluePrintsOrderRecordController;

// The order record window's scene page: the title bar over the page of the
// window's controller, registered under "blueprints_order_" + the window
// id while a page of the window uses it.
class BluePrintsOrderStandalonePage : public StandalonePageHost {
  Q_OBJECT
 public:
  BluePrintsOrderStandalonePage(QString mountId, QString title, QWidget* parent = nullptr);

  // The mount id is the entry's "mountId" text, trimmed (empty when missing).
  static BluePrintsOrderStandalonePage* fromEntry(const AppWindowEntry& entry, QWidget* parent = nullptr);

  const QString& mountId() const { return mountId_; }
  WindowTitleBar* titleBar() const { return titleBar_; }
  BluePrintsOrderRecordController* controller() const { return controller_; }
  BluePrintsOrderPage* page() const { return page_; }

 private:
  QString mountId_;
  WindowTitleBar* titleBar_ = nullptr;
  BluePrintsOrderRecordController* controller_ = nullptr;
  BluePrintsOrderPage* page_ = nullptr;
};

}  // namespace kw
