#pragma once

#include <QString>
#include <optional>
#include <utility>
#include <vector>

#include "blueprint_core/models/blueprint_document.h"
#include "blueprint_core/services/templates/blueprint_template.h"
#include "foundation/value.h"

namespace kw {

// The built-in strategy templates, their version table and the blank
// blueprint. Every build returns a fresh document in memory with an id of
// the form "bp_<build time in ms>"; only the list of built-ins is kept.
class BlueprintTemplateLibrary {
 public:
  // The five built-ins in library order: grid, simple trend, martingale,
  // range oscillation, breakout. Built on first read, with the names and
  // descriptions of the language current then, and kept for the process.
  static const std::vector<BlueprintTemplate>& builtIns();

  // The translation keys of a built-in template's name and description, by
  // its id (exact, case-sensitive); none for any other id. A template read
  // from a file is shown by these when it is a built-in one.
  static std::optional<std::pair<QString, QString>> builtInTextKeys(const QString& templateId);

  // The version of a built-in template (exact, case-sensitive id), or none.
  static std::optional<qint64> builtInVersionOf(const QString& templateId);

  // The document an empty new blueprint starts with: one OnBar node.
  static BlueprintDocumentPtr buildBlank();

 private:
  // {"template", "templateVersion" (1 without a version), "runtimeMode":
  // "paper", "author": "", "description": ""}, a new map each time.
  static Value defaultMetadata(const QString& templateId);

  // The build time of a new document in ms: the clock read once, moved on
  // past the previous build's time so that two builds within one
  // millisecond (or across a clock step back) never share an id.
  static qint64 nextBuildTimeMs();

  static BlueprintDocumentPtr buildDemoGridTradingTemplate();
  static BlueprintDocumentPtr buildSimpleTrendTradingTemplate();
  static BlueprintDocumentPtr buildDemoMartingaleTemplate();
  static BlueprintDocumentPtr buildRangeOscillationTradingTemplate();
  static BlueprintDocumentPtr buildBreakoutTradingTemplate();
  static ValueList buildDemoGridTradingTemplateParameters();
  static ValueList buildSimpleTrendTradingTemplateParameters();
};

}  // namespace kw
