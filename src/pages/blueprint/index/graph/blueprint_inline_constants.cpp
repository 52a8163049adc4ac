#include "pages/blueprint/index/graph/blueprint_inline_constants.h"

#include <array>

namespace kw {
namespace {

struct InlineConstRow {
  QStringView nodeTypeId;
  QStringView inputKey;
  QStringView paramKey;
};

constexpr std::array<InlineConstRow, 11> kInlineConstRows{{
    {u"logic.compare", u"right", u"rightConst"},
    {u"logic.cross_over", u"b", u"constValue"},
    {u"signal.cross_over", u"b", u"constValue"},
    {u"logic.cross_under", u"b", u"constValue"},
    {u"signal.cross_under", u"b", u"constValue"},
    {u"signal.enter_range", u"lower", u"lowerConst"},
    {u"signal.leave_range", u"lower", u"lowerConst"},
    {u"signal.enter_range", u"upper", u"upperConst"},
    {u"signal.leave_range", u"upper", u"upperConst"},
    {u"signal.breakout", u"level", u"levelConst"},
    {u"signal.breakdown", u"level", u"levelConst"},
}};

}  // namespace

std::optional<QString> resolveInlineConstParamKey(const QString& inputKey, const QString& nodeTypeId) {
  for (const InlineConstRow& row : kInlineConstRows) {
    if (row.nodeTypeId == nodeTypeId && row.inputKey == inputKey) return row.paramKey.toString();
  }
  return std::nullopt;
}

bool isUsableInlineConstValue(const Value* value) {
  return value && value->isString() && !value->toString().trimmed().isEmpty();
}

}  // namespace kw
