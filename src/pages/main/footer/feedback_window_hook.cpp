#include "pages/main/footer/feedback_window_hook.h"

namespace kw {

void openFeedbackWindowFromFooter(QWidget*) {}

}  // namespace kw
