#pragma once

#include <QString>

#include <exception>
#include <functional>
#include <stdexcept>

namespace kw {

// An error with a text, as the system's own errors are thrown.
class Error : public std::runtime_error {
 public:
  explicit Error(const QString& text) : std::runtime_error(text.toStdString()), text_(text) {}
  const QString& text() const { return text_; }

 private:
  QString text_;
};

// The text form of any thrown value.
QString describeException(std::exception_ptr error);

// Where uncaught errors go. The application installs all three at start-up:
// - zone: errors of detached coroutines, timers and the start-up body;
// - platform: errors that reach the event loop outside any zone; answers
//   whether it handled them;
// - framework: errors while building, laying out or painting widgets.
using ZoneErrorHandler = std::function<void(std::exception_ptr, const QString& stack)>;
using PlatformErrorHandler = std::function<bool(std::exception_ptr, const QString& stack)>;

struct FrameworkErrorDetails {
  std::exception_ptr exception;
  QString stack;    // empty when unknown
  QString context;  // e.g. "while executing command \"chart.zoom_in\""
};
using FrameworkErrorHandler = std::function<void(const FrameworkErrorDetails&)>;

void setZoneErrorHandler(ZoneErrorHandler handler);
void setPlatformErrorHandler(PlatformErrorHandler handler);
void setFrameworkErrorHandler(FrameworkErrorHandler handler);

void reportZoneError(std::exception_ptr error, const QString& stack = {});
bool reportPlatformError(std::exception_ptr error, const QString& stack = {});
void reportFrameworkError(const FrameworkErrorDetails& details);

// The toolkit's standard presentation of a framework error: a console dump.
void presentFrameworkError(const FrameworkErrorDetails& details);

}  // namespace kw
