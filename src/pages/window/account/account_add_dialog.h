#pragma once

#include <QCoro/QCoroTask>

class QWidget;

namespace kw {

// The dialog in which the user registers one exchange account: remark,
// exchange, the key checked step by step, then logged in and stored.
class AccountAddDialog {
 public:
  // Opens the dialog over the window of context while context is shown;
  // completes when the dialog has closed.
  static QCoro::Task<void> show(QWidget* context);
};

}  // namespace kw
