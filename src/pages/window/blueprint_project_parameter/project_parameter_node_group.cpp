#include "pages/window/blueprint_project_parameter/project_parameter_node_group.h"

#include "blueprint_core/models/blueprint_enums.h"
#include "pages/blueprint/property_panel/blueprint_param_texts.h"
#include "pages/blueprint/property_panel/property_panel_controller.h"

#include <QStringList>

#include <algorithm>
#include <map>

namespace kw {

namespace {

QString joinedLower(const QStringList& parts) { return parts.join(u' ').toLower(); }

QString typeName(BlueprintParamType type) {
  const auto& names = BlueprintEnumInfo<BlueprintParamType>::names;
  const std::u16string_view name = names.at(static_cast<size_t>(type));
  return QString::fromUtf16(name.data(), static_cast<qsizetype>(name.size()));
}

bool groupMatches(const ProjectParameterNodeGroup& group, const QString& query) {
  if (joinedLower({group.nodeName, group.nodeId, group.nodeSchemaId}).contains(query)) return true;
  return std::any_of(group.options.begin(), group.options.end(), [&query](const BlueprintProjectParameterOption& o) {
    // The schema's texts: a label given in the dialog is not searched.
    return joinedLower({o.param.key, o.param.label, o.param.description, typeName(o.param.type)}).contains(query);
  });
}

}  // namespace

int ProjectParameterNodeGroup::selectedCount() const {
  return static_cast<int>(std::count_if(options.begin(), options.end(),
                                        [](const BlueprintProjectParameterOption& o) { return o.exposed; }));
}

std::vector<ProjectParameterNodeGroup> groupProjectParameterOptions(
    const std::vector<BlueprintProjectParameterOption>& options) {
  std::vector<ProjectParameterNodeGroup> groups;
  std::map<QString, size_t> indexById;
  for (const BlueprintProjectParameterOption& option : options) {
    const auto [it, added] = indexById.try_emplace(option.nodeId, groups.size());
    if (added) {
      groups.push_back(
          {.nodeId = option.nodeId, .nodeName = option.nodeName, .nodeSchemaId = option.nodeSchemaId, .options = {}});
    }
    groups[it->second].options.push_back(option);
  }
  return groups;
}

std::vector<ProjectParameterNodeGroup> filterProjectParameterGroups(std::vector<ProjectParameterNodeGroup> groups,
                                                                    const QString& search) {
  const QString query = search.trimmed().toLower();
  if (query.isEmpty()) return groups;
  std::erase_if(groups, [&query](const ProjectParameterNodeGroup& group) { return !groupMatches(group, query); });
  return groups;
}

BlueprintProjectParameterOption latestProjectParameterOption(const PropertyPanelController& panel,
                                                             const BlueprintProjectParameterOption& option) {
  const QString id = option.id();
  for (const BlueprintProjectParameterOption& current : panel.projectParameterOptions()) {
    if (current.id() == id) return current;
  }
  return option;
}

QString projectParameterTypeWord(BlueprintParamType type) {
  switch (type) {
    case BlueprintParamType::number:
      return QStringLiteral("number");
    case BlueprintParamType::integer:
      return QStringLiteral("integer");
    case BlueprintParamType::boolType:
      return QStringLiteral("bool");
    case BlueprintParamType::text:
      return QStringLiteral("text");
    case BlueprintParamType::select:
      return QStringLiteral("select");
  }
  return {};
}

QString formatProjectParameterPreviewText(const BlueprintParamSchema& param, const Value& value) {
  if (value.isNull()) return {};
  if (param.type == BlueprintParamType::select) return formatBlueprintSelectOptionLabel(textForm(value), param);
  return formatBlueprintParamDisplayText(param, value);
}

}  // namespace kw
