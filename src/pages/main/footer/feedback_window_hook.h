#pragma once

class QWidget;

namespace kw {

// Opens the feedback window over the footer's window (the navigator's when
// there is no footer).
void openFeedbackWindowFromFooter(QWidget* context);

}  // namespace kw
