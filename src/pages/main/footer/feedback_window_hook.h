#pragma once

class QWidget;

namespace kw {

// Opens the feedback window from the footer. The feedback window has not
// landed yet, so this does nothing; its issue puts FeedbackPage::show here.
void openFeedbackWindowFromFooter(QWidget* context);

}  // namespace kw
