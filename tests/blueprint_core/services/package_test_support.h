#pragma once

// Stand-ins and small builders shared by the package codec tests.

#include "blueprint_core/models/blueprint_document.h"
#include "blueprint_core/services/blueprint_compiler_service.h"
#include "blueprint_core/services/blueprint_file_dialogs.h"
#include "blueprint_core/services/blueprint_package_signature.h"
#include "blueprint_core/services/blueprint_zip_reader.h"
#include "blueprint_core/services/blueprint_zip_writer.h"
#include "foundation/json_reader.h"
#include "foundation/json_writer.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

namespace kw::test {

// Answers the dialogs with fixed paths; nothing means "cancelled".
class FixedPathDialogs final : public BlueprintFileDialogs {
 public:
  std::optional<QString> openPath;
  std::optional<QString> savePath;
  QString suggestedName;

  QCoro::Task<std::optional<QString>> chooseFileToOpen() override { co_return openPath; }
  QCoro::Task<std::optional<QString>> chooseFileToSave(QString suggested) override {
    suggestedName = suggested;
    co_return savePath;
  }
};

// Returns the plan it was given, or an error issue when it has none.
class FixedPlanCompiler final : public BlueprintCompilerService {
 public:
  std::optional<CompiledBlueprint> plan;
  int calls = 0;

  BlueprintCompileResult compile(const BlueprintDocumentPtr&) override {
    ++calls;
    BlueprintCompileResult result;
    result.ok = plan.has_value();
    if (plan)
      result.compiled = plan;
    else
      result.issues.push_back({.severity = BlueprintIssueSeverity::error, .message = "broken"});
    return result;
  }
};

inline Value parseJson(QByteArrayView text) {
  const json::ParseResult r = json::parse(text);
  EXPECT_TRUE(r.ok()) << r.error.toStdString() << " in " << text.toByteArray().toStdString();
  return r.value;
}

using ZipEntries = std::vector<std::pair<QString, QByteArray>>;

inline QByteArray zipOf(const ZipEntries& entries) {
  BlueprintZipWriter writer;
  for (const auto& [name, data] : entries) writer.add(name, data);
  return writer.finish();
}

inline ZipEntries entriesOf(const QByteArray& zip) {
  BlueprintZipReader reader(zip);
  ZipEntries out;
  for (const BlueprintZipReader::Entry& e : reader.entries()) out.emplace_back(e.name, reader.read(e));
  return out;
}

inline QByteArray* entryNamed(ZipEntries& entries, const QString& name) {
  for (auto& [n, data] : entries) {
    if (n == name) return &data;
  }
  ADD_FAILURE() << "no entry " << name.toStdString();
  return nullptr;
}

// The manifest with a correct "signature" over the given parts and assets
// (asset paths as the reader will sanitize them).
inline Value signedManifest(const Value& unsignedManifest, const Value& blueprint, const Value& preview = {},
                            const Value& bundle = {}, const BlueprintPackageSignature::Assets& assets = {}) {
  const QString digest = BlueprintPackageSignature::compute(
      {.manifest = unsignedManifest, .blueprint = blueprint, .preview = preview, .bundle = bundle, .assets = &assets});
  Value manifest = unsignedManifest.shallowCopy();  // the caller's stays unsigned
  manifest.insert(QStringLiteral("signature"), Value::object({{"algorithm", "sha256"}, {"value", digest}}));
  return manifest;
}

}  // namespace kw::test
