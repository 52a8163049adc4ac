#include "pages/window/pending_standalone_page.h"

#include "foundation/async.h"
#include "kit/components/window_bar.h"
#include "kit/style/kit_color.h"
#include "services/system/window_control_service.h"
#include "windowing/widgets/window_bar_binding.h"

#include <QBoxLayout>

namespace kw {

PendingStandalonePage::PendingStandalonePage(const QString& title, QWidget* parent)
    : NotAvailablePage(title, NotAvailableTitle::plain, parent) {
  // A window of its own: it brings its background.
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, KitColor(KitColorRole::pageBackground).resolve());
  setPalette(pal);
  // Its windows are frameless and some are modal: the bar is the way to
  // move and close them, with or without a window manager.
  titleBar_ = new WindowTitleBar(WindowTitleBarOptions{.closeAction =
                                                           [this] {
                                                             if (const auto viewId = enclosingViewId(this)) {
                                                               spawn(WindowControlService::closeWindowByViewId(*viewId));
                                                             }
                                                           }},
                                 this);
  WindowBarBinding::bind(*titleBar_);
  if (auto* column = qobject_cast<QBoxLayout*>(layout())) {
    column->setContentsMargins(0, 0, 0, column->contentsMargins().bottom());
    column->insertWidget(0, titleBar_);
  }
}

}  // namespace kw
