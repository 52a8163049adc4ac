#pragma once
// The colour text of blueprint documents: one reader for every view that
// shows a stored colour, and the form the colour editors write.

#include <QColor>
#include <QString>

#include <optional>

namespace kw {

// Trimmed, case-insensitive; a leading "0x" and then a leading "#" are
// dropped; six hexadecimal digits are an opaque RRGGBB, eight an AARRGGBB.
// Anything else reads as none.
std::optional<QColor> parseSceneColor(const QString& text);

// "#" and the 32-bit ARGB value as eight upper-case hexadecimal digits.
QString formatMountColorValue(const QColor& color);

}  // namespace kw
