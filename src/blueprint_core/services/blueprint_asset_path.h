#pragma once

#include <QString>

namespace kw {

// Asset paths of blueprint packages: the form a path is stored and hashed
// under, and whether a stored path may be used at all.
class BlueprintAssetPath {
 public:
  // Trims, turns "\" into "/", drops leading "/", removes "../" until none
  // is left, and makes "." and ".." empty. Package digests cover this form.
  static QString sanitize(const QString& path);

  // A path from a package is used only when every "/"-separated part is a
  // plain name (not empty, ".", ".." or a drive such as "C:") and sanitizing
  // would not change it again ("..//x" sanitizes to "/x", "  /  x" to "  x").
  static bool isSafe(const QString& sanitized);
};

}  // namespace kw
