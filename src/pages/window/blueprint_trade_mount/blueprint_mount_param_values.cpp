#include "pages/window/blueprint_trade_mount/blueprint_mount_param_values.h"

#include "jov_view_chart/visuals/jov_visual_icon_table.h"

#include <QStringView>

#include <algorithm>
#include <array>

namespace kw {
namespace {

// The chart's table also serves strategy text shapes; these two of its
// names are not offered as parameter shape icons.
constexpr std::array<QStringView, 2> kNotShapeIcons{u"upgrade_sharp", u"straight_sharp"};

}  // namespace

bool isMountColorParam(const BlueprintParamSchema& param) {
  if (param.type != BlueprintParamType::text) return false;
  return param.key.trimmed().toLower().contains(u"color") || param.label.trimmed().contains(u"颜色");
}

QString trimBlueprintTrailingZeros(const QString& text) {
  if (text.isEmpty() || text.contains(u'e') || text.contains(u'E') || !text.contains(u'.')) return text;
  qsizetype end = text.size();
  while (end > 0 && text.at(end - 1) == u'0') --end;
  if (end > 0 && text.at(end - 1) == u'.') --end;
  return text.left(end);
}

std::optional<IconGlyph> resolveMountShapeIconData(const QString& name) {
  // Names compare exactly: the table's own look-up would forgive spaces.
  if (std::find(kNotShapeIcons.begin(), kNotShapeIcons.end(), QStringView(name)) != kNotShapeIcons.end()) {
    return std::nullopt;
  }
  for (const JovVisualIconTable::Entry& entry : JovVisualIconTable::entries()) {
    if (QStringView(entry.name) == name) return IconGlyph{entry.codepoint};
  }
  return std::nullopt;
}

}  // namespace kw
