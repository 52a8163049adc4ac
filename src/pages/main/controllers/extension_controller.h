#pragma once

#include "foundation/service_registry.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace kw {

// The extension market's controller; the market comes with a later issue.
class ExtensionController : public Service {
 public:
  ExtensionController() = default;

  // Entering the market tab would reload the market; until it exists this
  // only says so.
  void refreshOnEnter();

  // Shows the details of the extension with this id (a link's); a blank id
  // does nothing. Until the market exists the detail fetch finds nothing.
  virtual QCoro::Task<void> openExtensionDetailById(QString id);
};

}  // namespace kw
