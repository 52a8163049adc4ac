#pragma once

#include "blueprint_core/models/blueprint_document.h"
#include "blueprint_core/models/blueprint_runtime_bundle.h"
#include "blueprint_core/services/blueprint_compiler_service.h"
#include "blueprint_core/services/blueprint_file_dialogs.h"
#include "foundation/value.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace kw {

class BlueprintNodeCatalog;

// What a package may unpack to. A ZIP package is checked against the sizes
// its central directory declares before any entry is inflated, and each
// entry is then held to its declared size. JSON costs some 30 to 80 bytes
// of kw::Value per byte of text, assets about four (bytes and base64), so
// JSON has a cap of its own. The inflated / compressed ratio is capped for
// each entry and for the whole archive (declared sizes / archive bytes);
// an entry, or a sum, of at most ratioFloorBytes may have any ratio. The
// built-in templates hold about 110 KB of JSON each, at about 10:1.
struct BlueprintPackageLimits {
  qint64 maxEntries = 4096;
  qint64 maxTotalBytes = qint64(256) << 20;
  qint64 maxAssetBytes = qint64(64) << 20;
  // All JSON entries of a ZIP package together, or a single JSON file.
  qint64 maxJsonBytes = qint64(16) << 20;
  qint64 maxCompressionRatio = 200;
  qint64 maxArchiveRatio = 50;
  qint64 ratioFloorBytes = qint64(4) << 10;
};

// Reads and writes blueprint packages: a ZIP archive (".kbpz") or one JSON
// file (".json"), holding either the whole document (a source package) or a
// runtime bundle with a preview document without nodes (a protected
// package), with a manifest and a SHA-256 digest over its parts.
//
// Packages come from outside: a package never chooses the trading account
// or the mount ("accountKey" and "mountId" are dropped on reading and left
// out on writing), package contents are capped before they are decompressed
// or parsed, and asset paths that could leave the asset folder are dropped.
//
// Each user makes its own instance over the shared catalog; the codec keeps
// no mutable state. Reading and writing throw BlueprintFormatError for a
// package that cannot be read, BlueprintStateError for a protected export
// that does not compile and kw::Error for members of the wrong kind and for
// file failures.
class BlueprintFileCodecService {
 public:
  enum class Container { zip, json };

  using Limits = BlueprintPackageLimits;

  static inline const QString kFormat = QStringLiteral("zevadov-blueprint-v4");
  static constexpr int kSchemaVersion = 4;
  static inline const QString kDefaultProtectedMessage = QStringLiteral("该蓝图受版权保护无法完整查看");

  // Reading failures.
  static inline const QString kRootNotObjectMessage = QStringLiteral("蓝图文件格式错误：根节点不是对象");
  static inline const QString kMissingBlueprintMessage = QStringLiteral("蓝图文件格式错误：缺少 blueprint 字段");
  static inline const QString kZipMissingBlueprintMessage =
      QStringLiteral("蓝图文件格式错误：zip 中缺少 blueprint.json");
  static inline const QString kInvalidSignatureFieldMessage = QStringLiteral("蓝图签名字段不合法");
  static inline const QString kSignatureMismatchMessage = QStringLiteral("蓝图签名校验失败，文件可能被篡改");
  static inline const QString kTooManyEntriesMessage = QStringLiteral("蓝图文件格式错误：zip 中的文件过多");
  static inline const QString kTooLargeMessage = QStringLiteral("蓝图文件格式错误：zip 解压后的内容过大");
  static inline const QString kAssetTooLargeMessage = QStringLiteral("蓝图文件格式错误：资源文件过大");
  static inline const QString kCompressionRatioMessage = QStringLiteral("蓝图文件格式错误：zip 压缩比异常");
  static inline const QString kJsonTooLargeMessage = QStringLiteral("蓝图文件格式错误：JSON 内容过大");
  // Protected export of a blueprint that neither carries a bundle nor compiles.
  static inline const QString kMustCompileMessage = QStringLiteral("受保护蓝图导出前必须先通过编译");

  // The compiler is used for protected exports, the dialogs by the two file
  // operations; neither may be null.
  BlueprintFileCodecService(BlueprintNodeCatalog& catalog, std::shared_ptr<BlueprintCompilerService> compiler,
                            std::shared_ptr<BlueprintFileDialogs> dialogs);
  // With the blueprint compiler over the same catalog.
  BlueprintFileCodecService(BlueprintNodeCatalog& catalog, std::shared_ptr<BlueprintFileDialogs> dialogs);

  // A package or a bare document JSON from the bytes of a whole file.
  static BlueprintDocumentPtr decodeDocumentBytes(QByteArrayView bytes, const Limits& limits = {});

  // Open dialog, then the chosen file read whole and decoded; null when the
  // user cancels. The codec must outlive the task.
  QCoro::Task<BlueprintDocumentPtr> importFromFile();

  // Save dialog, then the package written atomically; the path written, or
  // nothing when the user cancels. A ".json" path gives the single JSON
  // container, any other a ZIP archive. The codec must outlive the task.
  QCoro::Task<std::optional<QString>> exportToFile(BlueprintDocumentPtr document);

  // The package bytes that exportToFile writes, with its clock readings.
  QByteArray encodeDocumentBytes(const BlueprintDocumentPtr& document, Container container);

  // The save dialog's suggested name: trimmed, with \ / : * ? " < > | made
  // "_", "blueprint" when blank. No extension.
  static QString suggestedFileName(const QString& documentName);
  // Doubled ".kbpz" / ".json" endings collapsed; ".kbpz" appended unless the
  // path ends with either (any letter case).
  static QString normalizeExportPath(const QString& path);
  static bool isJsonExportPath(const QString& path);
  // "protected" only for exactly that text, else "public".
  static QString normalizeVisibility(const QString& text);

 private:
  BlueprintRuntimeBundle runtimeBundleForExport(const BlueprintDocumentPtr& document);
  Value buildExposedParameterSchema(const BlueprintDocument& document);

  BlueprintNodeCatalog& catalog_;
  std::shared_ptr<BlueprintCompilerService> compiler_;
  std::shared_ptr<BlueprintFileDialogs> dialogs_;
};

}  // namespace kw
