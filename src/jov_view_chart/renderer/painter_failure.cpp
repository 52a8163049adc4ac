#include "jov_view_chart/renderer/painter_failure.h"

#include "foundation/diagnostics.h"
#include "foundation/errors.h"

#include <QString>

namespace kw {

void PainterFailure::report(QStringView what, std::exception_ptr error) {
  debugPrint(QStringLiteral("[chart][painter] ") + what.toString() + QStringLiteral(" error: ") +
             describeException(error));
}

}  // namespace kw
