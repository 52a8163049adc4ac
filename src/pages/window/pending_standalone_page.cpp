#include "pages/window/pending_standalone_page.h"

#include "common/style/kit_color.h"

namespace kw {

PendingStandalonePage::PendingStandalonePage(const QString& title, QWidget* parent)
    : NotAvailablePage(title, NotAvailableTitle::plain, parent) {
  // A window of its own: it brings its background.
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, KitColor(KitColorRole::pageBackground).resolve());
  setPalette(pal);
}

}  // namespace kw
