#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace kw {

// The throttled diagnostic printer: lines go to standard output, at most
// about 12 KB per second in bursts, the rest queued in order. Long texts are
// split at line breaks.
void debugPrint(const QString& text);

// Tests capture printed lines instead of writing them.
using DiagnosticSink = std::function<void(const QString& line)>;
void setDiagnosticSink(DiagnosticSink sink);  // empty restores standard output

class CapturedDiagnostics {
 public:
  CapturedDiagnostics();
  ~CapturedDiagnostics();
  const QStringList& lines() const { return lines_; }
  QString joined() const { return lines_.join(QLatin1Char('\n')); }
  int count(const QString& needle) const;
  void clear() { lines_.clear(); }

 private:
  QStringList lines_;
};

}  // namespace kw
