#include "blueprint_core/services/blueprint_asset_path.h"

#include <QStringList>

namespace kw {

QString BlueprintAssetPath::sanitize(const QString& path) {
  QString out = path.trimmed();
  out.replace(QLatin1Char('\\'), QLatin1Char('/'));
  qsizetype lead = 0;
  while (lead < out.size() && out.at(lead) == QLatin1Char('/')) ++lead;
  out.remove(0, lead);
  while (out.contains(QLatin1String("../"))) out.remove(QLatin1String("../"));
  if (out == QLatin1String(".") || out == QLatin1String("..")) return {};
  return out;
}

bool BlueprintAssetPath::isSafe(const QString& sanitized) {
  if (sanitized.isEmpty() || sanitize(sanitized) != sanitized) return false;
  const QStringList parts = sanitized.split(QLatin1Char('/'));
  for (const QString& part : parts) {
    if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..")) return false;
  }
  // "C:" would name a drive root wherever the path is joined to a folder.
  const QString& first = parts.front();
  if (first.size() == 2 && first.at(1) == QLatin1Char(':') && first.at(0).isLetter()) return false;
  return true;
}

}  // namespace kw
