#include "common/values/app_constants.h"

namespace kw {

ObservableList<Value>& AppConstants::apiAccount() {
  static ObservableList<Value> accounts;
  return accounts;
}

}  // namespace kw
