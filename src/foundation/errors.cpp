#include "foundation/errors.h"

#include "foundation/diagnostics.h"

namespace kw {
namespace {
ZoneErrorHandler g_zone;
PlatformErrorHandler g_platform;
FrameworkErrorHandler g_framework;
}  // namespace

QString describeException(std::exception_ptr error) {
  if (!error) return QStringLiteral("null");
  try {
    std::rethrow_exception(error);
  } catch (const Error& e) {
    return e.text();
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (const QString& s) {
    return s;
  } catch (const char* s) {
    return QString::fromUtf8(s);
  } catch (...) {
    return QStringLiteral("unknown error");
  }
}

void setZoneErrorHandler(ZoneErrorHandler handler) { g_zone = std::move(handler); }
void setPlatformErrorHandler(PlatformErrorHandler handler) { g_platform = std::move(handler); }
void setFrameworkErrorHandler(FrameworkErrorHandler handler) { g_framework = std::move(handler); }

void reportZoneError(std::exception_ptr error, const QString& stack) {
  if (g_zone) {
    g_zone(error, stack);
    return;
  }
  // No zone yet: the platform handler decides, else the default dump.
  if (reportPlatformError(error, stack)) return;
  debugPrint(QStringLiteral("Uncaught error: ") + describeException(error));
}

bool reportPlatformError(std::exception_ptr error, const QString& stack) {
  if (g_platform) return g_platform(error, stack);
  return false;
}

void reportFrameworkError(const FrameworkErrorDetails& details) {
  if (g_framework) {
    g_framework(details);
    return;
  }
  presentFrameworkError(details);
}

void presentFrameworkError(const FrameworkErrorDetails& details) {
  QString text = QStringLiteral("══╡ EXCEPTION CAUGHT BY WIDGETS ╞══\n");
  if (!details.context.isEmpty()) text += QStringLiteral("The following error was thrown ") + details.context + QStringLiteral(":\n");
  text += describeException(details.exception);
  if (!details.stack.isEmpty()) text += QLatin1Char('\n') + details.stack;
  debugPrint(text);
}

}  // namespace kw
