#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace kw {

// The throttled diagnostic printer: lines go to standard output, at most
// about 12 KB per second in bursts, the rest queued in order. Long texts are
// split at line breaks. On standard output a text that comes again within a
// minute of its first printing is held back and said once when the minute
// ends, with how many times it came: "text (×50 in the last minute)".
void debugPrint(const QString& text);

// Tests capture printed lines instead of writing them. A capture sees every
// text as it came unless it asks for the folding standard output gets.
using DiagnosticSink = std::function<void(const QString& line)>;
enum class DiagnosticFolding { Raw, Folded };
// An empty sink restores standard output.
void setDiagnosticSink(DiagnosticSink sink, DiagnosticFolding folding = DiagnosticFolding::Raw);

class CapturedDiagnostics {
 public:
  explicit CapturedDiagnostics(DiagnosticFolding folding = DiagnosticFolding::Raw);
  ~CapturedDiagnostics();
  const QStringList& lines() const { return lines_; }
  QString joined() const { return lines_.join(QLatin1Char('\n')); }
  int count(const QString& needle) const;
  void clear() { lines_.clear(); }

 private:
  QStringList lines_;
};

}  // namespace kw
