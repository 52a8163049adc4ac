#pragma once

#include "foundation/service_registry.h"
#include "foundation/value.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace kw {

// The extension market's requests. Not available until the market is built.
class ExtensionService : public Service {
 public:
  static ExtensionService& to() { return find<ExtensionService>(); }

  // The details of one extension, none when there are none. The id may come
  // from a link (outside input): a request carries it as one encoded path
  // segment. Until the market exists this says so and finds nothing.
  QCoro::Task<std::optional<Value>> fetchExtensionDetail(QString id);
};

}  // namespace kw
