#pragma once

#include "common/utils/app_support_paths.h"
#include "foundation/service_registry.h"
#include "services/database/database_service.h"
#include "support/await_sync.h"

#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace kw::test {

// A database service over a fresh support folder in a temporary home, put
// into the registry (which then owns it) and opened. The support folder
// stays pointed there while this lives.
class RegisteredDatabase {
 public:
  bool valid() const { return home_.isValid(); }
  DatabaseService& put() {
    root_.emplace(home_.path() + QStringLiteral("/support"));
    auto database = std::make_unique<DatabaseService>();
    database->setTemplateSourceDirectory(home_.path() + QStringLiteral("/assets"));
    awaitSync(database->init());
    return ServiceRegistry::instance().put(std::move(database));
  }

 private:
  QTemporaryDir home_;
  std::optional<ScopedAppSupportRoot> root_;
};

}  // namespace kw::test
