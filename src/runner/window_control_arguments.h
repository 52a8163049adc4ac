#pragma once

#include "foundation/value.h"

#include <QSize>
#include <QString>
#include <QtCore/qnamespace.h>

#include <optional>

namespace kw {

// A view id argument ("targetViewId", "parentViewId", "childViewId"): an
// integer as it stands, a real by its integer part. A missing key, arguments
// that are not a map, or any other value (a string, a boolean, a real
// outside the 64-bit range or not finite) count as absent.
std::optional<qint64> readViewIdArgument(const Value& arguments, const QString& key);

// The default of a flag argument: true for "showSystemTitleBar", false for
// every other ("fullscreen", "fixedSize", "disableMaximizeButton",
// "darkWindowTitleBar").
bool flagArgumentDefault(const QString& key);

// A flag argument: the boolean given, or the flag's default when the key is
// missing or holds anything else.
bool readFlagArgument(const Value& arguments, const QString& key);

// The four chrome flags of one window, read with their defaults.
struct ChromeFlags {
  bool fixedSize = false;
  bool disableMaximizeButton = false;
  bool showSystemTitleBar = true;
  bool darkWindowTitleBar = false;
  friend bool operator==(const ChromeFlags&, const ChromeFlags&) = default;
};
ChromeFlags readChromeFlags(const Value& arguments);

// Everything a chrome call carries: the four flags, the dialog type hint
// ("linuxUseDialogTypeHint", default false) and the size hints
// ("preferredWidth"/"preferredHeight", "minWidth"/"minHeight"). A size hint is
// present only when both of its numbers are (integers, or reals read by
// their integer part) and lie between 0 and Qt's largest widget size.
struct WindowChrome {
  ChromeFlags flags;
  bool dialogTypeHint = false;
  std::optional<QSize> preferredSize;
  std::optional<QSize> minimumSize;
  friend bool operator==(const WindowChrome&, const WindowChrome&) = default;
};
WindowChrome readWindowChrome(const Value& arguments);

// The edges of a resize drag ("edges": a mask of Qt::Edge values). Absent
// unless it names one or two adjacent edges (a side or a corner).
std::optional<Qt::Edges> readEdgesArgument(const Value& arguments);

}  // namespace kw
