#include "services/system/extension_service.h"

#include "foundation/diagnostics.h"

namespace kw {

QCoro::Task<std::optional<Value>> ExtensionService::fetchExtensionDetail(QString id) {
  // The id is not printed: it is outside input.
  if (!id.trimmed().isEmpty()) debugPrint(QStringLiteral("[extension][detail] extension market not available"));
  co_return std::nullopt;
}

}  // namespace kw
