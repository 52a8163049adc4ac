#pragma once

#include "foundation/observable.h"
#include "foundation/value.h"

namespace kw {

// Application-wide state shared by services and screens.
class AppConstants {
 public:
  // The user's exchange accounts, one text-keyed map each, in the account
  // service's order; empty until that service loads them.
  static ObservableList<Value>& apiAccount();
};

}  // namespace kw
