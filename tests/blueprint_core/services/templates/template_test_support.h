#pragma once

// The five built-in templates as a table, for tests that check every one.

#include "blueprint_core/services/templates/blueprint_template_library.h"

#include <QString>
#include <QStringList>

#include <ostream>

namespace kw::test {

struct BuiltInTemplateCase {
  const char* templateId;
  const char* documentName;
  int nodes;
  int connections;
  int eventConnections;
  int projectParameters;
  bool withSymbol;
};

inline const BuiltInTemplateCase kBuiltInTemplateCases[] = {
    {"tpl_demo_grid_trading", "网格交易", 27, 47, 6, 12, false},
    {"tpl_simple_trend_trading", "趋势交易", 38, 89, 10, 19, true},
    {"tpl_demo_martingale", "马丁策略", 48, 92, 16, 0, true},
    {"tpl_range_oscillation_trading", "震荡策略", 51, 112, 13, 0, true},
    {"tpl_breakout_trading", "突破策略", 55, 115, 13, 0, true},
};

// "node.param" of the node parameters a template sets that the node's
// schema does not declare.
inline QStringList unknownTemplateParams(const char* templateId) {
  const QString id = QString::fromUtf8(templateId);
  if (id == "tpl_range_oscillation_trading") return {"n_range_long_bar_color.pane", "n_range_short_bar_color.pane"};
  if (id == "tpl_breakout_trading") return {"n_break_long_bar_color.pane", "n_break_short_bar_color.pane"};
  return {};
}

inline void PrintTo(const BuiltInTemplateCase& c, std::ostream* os) { *os << c.templateId; }

inline const BlueprintTemplate* builtInTemplate(const QString& templateId) {
  for (const BlueprintTemplate& t : BlueprintTemplateLibrary::builtIns()) {
    if (t.id == templateId) return &t;
  }
  return nullptr;
}

inline BlueprintDocumentPtr buildTemplate(const char* templateId) {
  const BlueprintTemplate* t = builtInTemplate(QString::fromUtf8(templateId));
  return t ? t->build() : BlueprintDocumentPtr();
}

}  // namespace kw::test
