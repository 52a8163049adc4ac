#pragma once
// The workspace's file format and names, without the controller: reading a
// file's text into a document, writing a document's text, and the folder
// and file-name tests the scan and the writes share. Safe on any thread.
#include "blueprint_core/models/blueprint_document.h"
#include "foundation/value.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>

#include <optional>
#include <vector>

namespace kw::blueprint_workspace_files {

inline const QString kFileSuffix = QStringLiteral(".blueprint");
inline const QString kMarketFolderName = QStringLiteral("market");
inline const QString kTemplateFolderName = QStringLiteral("template");

// The lower-cased path ends in ".blueprint".
bool isWorkspaceFile(const QString& path);

// The text of the object the text begins with (leading white space
// skipped), or none when it begins with no object or ends inside it.
// Braces and brackets count alike; strings and their escapes are skipped.
std::optional<QByteArray> extractLeadingJsonObject(QByteArrayView text);

// The whole text as a JSON object, else its leading object; none for
// anything else.
std::optional<Value> decodeWorkspaceJsonMap(QByteArrayView text);

// A workspace file's bytes as a document: the object itself or the one
// under "blueprint". None for text over the package codec's JSON cap, that
// is no object, or that the document model cannot read. Its metadata is as
// stored: the caller normalises it.
BlueprintDocumentPtr decodeWorkspaceDocument(QByteArrayView bytes);

// The file text: the document object, two spaces per level.
QByteArray encodeWorkspaceDocument(const BlueprintDocument& document);

// "<micros>_<n>.blueprint", n drawn from a generator seeded with micros.
QString generateWorkspaceFileName(qint64 micros);

// True when one of the market keys holds a value whose text is not blank.
bool hasMarketExtensionMetadata(const BlueprintDocument& document);

// The path with links and "." / ".." resolved as far as it exists: a file
// that is not there yet is placed in its folder's resolved form.
QString resolvedPath(const QString& path);
// Whether path is folder or lies under it, both resolved first.
bool isInsideFolder(const QString& path, const QString& folder);

// The same tests with each path resolved once: resolving walks the file
// system, and the workspace's own files and folders do not move under the
// editor while it runs. UI thread only.
class ResolvedPathCache {
 public:
  QString resolve(const QString& path);
  bool isInsideFolder(const QString& path, const QString& folder);

 private:
  QHash<QString, QString> resolved_;
};

// One workspace file as listed, with what the scan read from it.
struct WorkspaceFileEntry {
  QString path;
  qint64 modifiedMs = 0;  // 0 when it cannot be read
  BlueprintDocumentPtr document;  // null when unreadable
};

// The ".blueprint" files directly in each folder (missing folders give
// none), newest first; each file is read and decoded when `read` holds.
std::vector<WorkspaceFileEntry> listWorkspaceFiles(const std::vector<QString>& folders, bool read);

// Renames the file aside to "<name>.conflict-<ms>", which no scan lists;
// the new path, or none when it could not be moved.
std::optional<QString> setFileAside(const QString& path, qint64 nowMs);

// Template files: name not empty, not hidden, ends in ".kbpz" or ".json".
QString fileNameFromPath(const QString& path);
QString fileBaseName(const QString& path);
bool hasTemplateSuffix(const QString& name);
bool isTemplateFile(const QString& path);

}  // namespace kw::blueprint_workspace_files
