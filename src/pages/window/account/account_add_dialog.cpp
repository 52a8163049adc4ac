#include "pages/window/account/account_add_dialog.h"

namespace kw {

QCoro::Task<void> AccountAddDialog::show(QWidget*) { co_return; }

}  // namespace kw
