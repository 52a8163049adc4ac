#include "shell/shortcuts/shortcut_service.h"

#include <QKeySequence>
#include <QSet>

#include <algorithm>

namespace kw {

void ShortcutService::registerShortcuts(const std::vector<ShortcutDefinition>& definitions) {
  for (const ShortcutDefinition& d : definitions) definitions_.insert_or_assign(d.id, d);
  revision_.set(revision_.current() + 1);
}

ShortcutIntentMap ShortcutService::buildIntentMap(const std::vector<ShortcutScope>& scopes) const {
  QSet<QString> active;
  for (const ShortcutScope& s : scopes) active.insert(s.id);

  struct Recorded {
    KeyActivator activator;
    int priority;
    ShortcutIntent intent;
  };
  tsl::ordered_map<QString, Recorded, QStringHasher> byLabel;
  for (const auto& [id, d] : definitions_) {
    if (!d.enabled || !active.contains(d.scope.id)) continue;
    const KeyActivator* activator = d.activatorFor(platform_);
    if (!activator) continue;
    const QString label = formatActivator(*activator, platform_);
    auto it = byLabel.find(label);
    if (it != byLabel.end() && it->second.priority > d.scope.priority) continue;
    byLabel.insert_or_assign(label, Recorded{*activator, d.scope.priority, ShortcutIntent{d.id, d.commandId}});
  }

  ShortcutIntentMap map;
  map.reserve(byLabel.size());
  for (const auto& [label, r] : byLabel) map.push_back(ShortcutBinding{r.activator, r.intent});
  return map;
}

std::optional<QString> ShortcutService::shortcutLabelForCommand(
    const QString& commandId, const std::optional<std::vector<ShortcutScope>>& scopes) const {
  QSet<QString> allowed;
  if (scopes) {
    for (const ShortcutScope& s : *scopes) allowed.insert(s.id);
  }
  for (const auto& [id, d] : definitions_) {
    if (d.commandId != commandId || !d.enabled) continue;
    if (scopes && !allowed.contains(d.scope.id)) continue;
    const KeyActivator* activator = d.activatorFor(platform_);
    if (!activator) continue;
    return formatActivator(*activator, platform_);
  }
  return std::nullopt;
}

QString ShortcutService::formatActivator(const KeyActivator& activator, AppShortcutPlatform platform) {
  struct Modifiers {
    bool control, alt, shift, meta;
  };
  Modifiers held{};
  QStringList keys;
  if (const auto* single = std::get_if<SingleActivator>(&activator)) {
    held = {single->control, single->alt, single->shift, single->meta};
    keys << keyLabel(single->trigger);
  } else {
    // Qt has one key per modifier (no left/right variants), so each modifier
    // group is a single key here.
    const auto& set = std::get<LogicalKeySet>(activator).keys();
    const auto has = [&](Qt::Key k) { return std::find(set.begin(), set.end(), k) != set.end(); };
    held = {has(Qt::Key_Control), has(Qt::Key_Alt), has(Qt::Key_Shift), has(Qt::Key_Meta)};
    for (Qt::Key k : set) {
      if (k == Qt::Key_Control || k == Qt::Key_Alt || k == Qt::Key_Shift || k == Qt::Key_Meta) continue;
      keys << keyLabel(k);
    }
  }
  // macOS menus draw modifiers as glyphs run together; Windows and Linux
  // name them and join with "+", as Qt's native text does there.
  const bool mac = platform == AppShortcutPlatform::macos;
  QStringList parts;
  if (held.control) parts << (mac ? QStringLiteral("⌃") : QStringLiteral("Ctrl"));
  if (held.alt) parts << (mac ? QStringLiteral("⌥") : QStringLiteral("Alt"));
  if (held.shift) parts << (mac ? QStringLiteral("⇧") : QStringLiteral("Shift"));
  if (held.meta) parts << (mac ? QStringLiteral("⌘") : QStringLiteral("Meta"));
  parts << keys;
  return parts.join(mac ? QString() : QStringLiteral("+"));
}

namespace {

// Qt's own name of a key, or empty when it has none. For codes it does not
// know, QKeySequence prints the code's bytes as characters; reject those.
QString qtKeyName(Qt::Key key) {
  const int code = static_cast<int>(key);
  if (code <= 0 || code == Qt::Key_unknown) return {};
  if (code < 0x01000000) {
    const char32_t ch = static_cast<char32_t>(code);
    if (!QChar::isPrint(ch)) return {};
    return QString::fromUcs4(&ch, 1);
  }
  const QString name = QKeySequence(code).toString(QKeySequence::PortableText);
  for (QChar c : name) {
    if (c.isSurrogate() || c == QChar::ReplacementCharacter || !c.isPrint()) return {};
  }
  return name;
}

}  // namespace

QString ShortcutService::keyLabel(Qt::Key key) {
  switch (key) {
    case Qt::Key_Escape:
      return QStringLiteral("Esc");
    case Qt::Key_Return:
      return QStringLiteral("Enter");
    case Qt::Key_Tab:
      return QStringLiteral("Tab");
    case Qt::Key_Space:
      return QStringLiteral("Space");
    case Qt::Key_Backspace:
      return QStringLiteral("Backspace");
    case Qt::Key_Delete:
      return QStringLiteral("Delete");
    case Qt::Key_Up:
      return QStringLiteral("↑");
    case Qt::Key_Down:
      return QStringLiteral("↓");
    case Qt::Key_Left:
      return QStringLiteral("←");
    case Qt::Key_Right:
      return QStringLiteral("→");
    default:
      break;
  }
  const QString name = qtKeyName(key);
  if (!name.isEmpty()) return name.toUpper();
  return QString::number(static_cast<quint32>(key), 16);
}

QStringList ShortcutService::shortcutIds() const {
  QStringList ids;
  for (const auto& [id, _] : definitions_) ids.push_back(id);
  return ids;
}

const ShortcutDefinition* ShortcutService::shortcut(const QString& id) const {
  auto it = definitions_.find(id);
  return it == definitions_.end() ? nullptr : &it->second;
}

}  // namespace kw
