/*
 * Fixes the title and message passed to DialogLoading; callers supply only the parent.
 */
#include "kit/widgets/dialogs/order_dialog.h"

namespace kw {

OrderDialog::OrderDialog(QWidget* parent)
    : DialogLoading(QStringLiteral("order_execution"), QStringLiteral("sending_order_to_exchange"), parent) {}

}  // namespace kw
