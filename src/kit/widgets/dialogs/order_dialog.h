#pragma once

#include "kit/widgets/dialogs/dialog_loading.h"

namespace kw {

// The waiting card of an order on its way to the exchange: the loading
// card with the order's fixed title and message. The trading use cases
// put it in the full-window mask while they talk to the exchange.
class OrderDialog : public DialogLoading {
  Q_OBJECT
 public:
  explicit OrderDialog(QWidget* parent = nullptr);
};

}  // namespace kw
