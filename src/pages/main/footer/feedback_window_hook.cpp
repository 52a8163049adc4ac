#include "pages/main/footer/feedback_window_hook.h"

#include "foundation/async.h"
#include "foundation/service_registry.h"
#include "pages/window/feedback/feedback_page.h"

#include <QWidget>

namespace kw {

void openFeedbackWindowFromFooter(QWidget* context) {
  QWidget* over = context ? context : qobject_cast<QWidget*>(ServiceRegistry::instance().navigatorContext());
  spawn(FeedbackPage::show(over));
}

}  // namespace kw
