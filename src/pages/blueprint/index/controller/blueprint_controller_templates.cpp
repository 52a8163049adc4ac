// Templates read from the template folder.
#include "pages/blueprint/index/controller/blueprint_controller.h"

#include "blueprint_core/services/blueprint_file_codec_service.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "pages/blueprint/index/project/blueprint_metadata.h"
#include "pages/blueprint/index/workspace/blueprint_workspace_files.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <memory>

namespace kw {

namespace files = blueprint_workspace_files;

namespace {

// One template file as read away from the UI thread.
struct TemplateFile {
  QString name;
  QString path;
  qint64 modifiedMs = 0;
  QByteArray bytes;
  BlueprintDocumentPtr document;  // read from bytes
  QString error;                  // set when it could not be read
};

struct TemplateFolderRead {
  std::vector<TemplateFile> files;
  QString listError;
};

TemplateFolderRead readTemplateFolder(const QString& folder) {
  TemplateFolderRead read;
  const QDir dir(folder);
  if (!dir.exists()) {
    read.listError = QStringLiteral("no such folder: ") + folder;
    return read;
  }
  for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::Hidden)) {
    if (!files::isTemplateFile(info.filePath())) continue;
    TemplateFile file;
    file.name = info.fileName();
    file.path = info.filePath();
    const QDateTime modified = info.lastModified();
    file.modifiedMs = modified.isValid() ? modified.toMSecsSinceEpoch() : 0;
    read.files.push_back(std::move(file));
  }
  std::sort(read.files.begin(), read.files.end(),
            [](const TemplateFile& a, const TemplateFile& b) { return a.name < b.name; });
  for (TemplateFile& file : read.files) {
    try {
      QFile opened(file.path);
      if (!opened.open(QIODevice::ReadOnly)) throw Error(opened.errorString());
      file.bytes = opened.readAll();
      file.document = BlueprintFileCodecService::decodeDocumentBytes(file.bytes);
    } catch (...) {
      file.error = describeException(std::current_exception());
    }
  }
  return read;
}

// A template over the file's bytes as read: every build decodes a fresh
// document from them under a new id. The bytes (a package is some 10 KB)
// are kept rather than the document's JSON, which holds some 150 KB per
// template for as long as the terminal runs.
BlueprintTemplate buildTemplateFromDiskFile(const QString& path, const QByteArray& bytes,
                                            const BlueprintDocument& document, blueprint_metadata::Defaults defaults) {
  const QString baseName = files::fileBaseName(path);
  BlueprintTemplate built;
  const QString templateId = document.metadata().get(QStringLiteral("template")).toString().trimmed();
  built.id = templateId.isEmpty() ? baseName : templateId;
  const QString name = document.name().trimmed();
  built.name = name.isEmpty() ? baseName : name;
  built.description = document.metadata().get(QStringLiteral("description")).toString().trimmed();
  built.build = [bytes, defaults]() -> BlueprintDocumentPtr {
    // Through the document's JSON, as the template read it before.
    const BlueprintDocumentPtr read =
        BlueprintDocument::fromJson(BlueprintFileCodecService::decodeDocumentBytes(bytes)->toJson());
    const qint64 nowMs = clock().nowMs();
    return read->copyWith({.id = QStringLiteral("bp_") + QString::number(nowMs),
                           .updatedAtMs = nowMs,
                           .metadata = blueprint_metadata::normalizeMetadata(read->metadata(), defaults)});
  };
  return built;
}

}  // namespace

QCoro::Task<void> BlueprintController::loadBlueprintTemplatesFromDisk(QString folder) {
  const LifetimeGuard guard = lifetime_.guard();
  auto read = std::make_shared<TemplateFolderRead>();
  const WorkOffload offload = fileOffload();
  auto reading = offload([read, folder] { *read = readTemplateFolder(folder); });
  try {
    co_await std::move(reading);
  } catch (...) {
    read->listError = describeException(std::current_exception());
  }
  if (!guard) co_return;
  if (!read->listError.isEmpty()) {
    debugPrint(QStringLiteral("scan blueprint template directory failed: ") + read->listError);
  }

  struct Taken {
    QString name;
    qint64 modifiedMs;
    BlueprintTemplate blueprintTemplate;
  };
  std::vector<Taken> taken;
  const blueprint_metadata::Defaults defaults{QString(), candleIntervalSetting()};
  for (const TemplateFile& file : read->files) {
    if (!file.document) {
      debugPrint(QStringLiteral("load blueprint template failed: ") + file.path + QStringLiteral(", ") + file.error);
      continue;
    }
    BlueprintTemplate built = buildTemplateFromDiskFile(file.path, file.bytes, *file.document, defaults);
    const auto same = std::find_if(taken.begin(), taken.end(),
                                   [&](const Taken& t) { return t.blueprintTemplate.id == built.id; });
    if (same == taken.end()) {
      taken.push_back({file.name, file.modifiedMs, std::move(built)});
    } else if (same->modifiedMs < file.modifiedMs) {
      *same = {file.name, file.modifiedMs, std::move(built)};
    }
  }
  std::sort(taken.begin(), taken.end(), [](const Taken& a, const Taken& b) { return a.name < b.name; });
  std::vector<BlueprintTemplate> templates;
  templates.reserve(taken.size());
  for (Taken& t : taken) templates.push_back(std::move(t.blueprintTemplate));
  blueprintTemplates_.assign(std::move(templates));
}

}  // namespace kw
