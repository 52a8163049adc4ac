#include "blueprint_core/services/blueprint_file_codec_service.h"

#include "blueprint_core/models/blueprint_json_fields.h"
#include "blueprint_core/models/blueprint_node_catalog.h"
#include "blueprint_core/services/blueprint_asset_path.h"
#include "blueprint_core/services/blueprint_format_error.h"
#include "blueprint_core/services/blueprint_package_signature.h"
#include "blueprint_core/services/blueprint_state_error.h"
#include "blueprint_core/services/blueprint_zip_reader.h"
#include "blueprint_core/services/blueprint_zip_writer.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/json_reader.h"
#include "foundation/json_writer.h"
#include "foundation/scheduler.h"

#include <QFile>
#include <QHash>
#include <QSaveFile>
#include <QSet>

#include <cmath>
#include <stdexcept>
#include <utility>

namespace kw {
namespace {

using Assets = BlueprintPackageSignature::Assets;

constexpr const char* kWhere = "blueprint package";

const QString kManifest = QStringLiteral("manifest");
const QString kBlueprint = QStringLiteral("blueprint");
const QString kBlueprintPreview = QStringLiteral("blueprintPreview");
const QString kRuntimeBundle = QStringLiteral("runtimeBundle");
const QString kAssets = QStringLiteral("assets");
const QString kSignature = QStringLiteral("signature");
const QString kVisibility = QStringLiteral("visibility");
const QString kPackageType = QStringLiteral("packageType");
const QString kSourceAvailable = QStringLiteral("sourceAvailable");
const QString kProtectedMessage = QStringLiteral("protectedMessage");
const QString kExecution = QStringLiteral("execution");
const QString kCustomParameters = QStringLiteral("customParameters");
const QString kParameterSchema = QStringLiteral("parameterSchema");
const QString kAccountKey = QStringLiteral("accountKey");
const QString kMountId = QStringLiteral("mountId");
const QString kMetadata = QStringLiteral("metadata");
const QString kNodeId = QStringLiteral("nodeId");
const QString kParamKey = QStringLiteral("paramKey");
const QString kMapping = QStringLiteral("mapping");

// A ZIP reading that must be given up for the text reading (the Part's
// "any other failure"), as opposed to a format error that fails the read.
struct AbandonZipReading {};

// Text form with surrounding white space removed; empty for absent or null.
QString trimmedText(const Value& v) { return v.isNull() ? QString() : bpjson::textOf(v).trimmed(); }

// Text form; empty for absent or null.
QString plainText(const Value& v) { return v.isNull() ? QString() : bpjson::textOf(v); }

// Only ASCII letters: the names matched against are ASCII, and the result
// keeps the positions of the entry name.
QString matchingName(const QString& entryName) {
  QString out = entryName;
  for (QChar& c : out) {
    if (c == QLatin1Char('\\'))
      c = QLatin1Char('/');
    else if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
      c = QChar(c.unicode() + 32);
  }
  return out;
}

bool namesPart(const QString& matching, QLatin1String part) {
  return matching == part || (matching.endsWith(part) && matching.at(matching.size() - part.size() - 1) == u'/');
}

[[noreturn]] void throwJsonError(const QString& where, const json::ParseResult& r) {
  const QString at = QStringLiteral("JSON: %1 (byte %2)").arg(r.error).arg(r.offset);
  throw BlueprintFormatError(where.isEmpty() ? at : where + QStringLiteral(": ") + at);
}

// --- account binding ----------------------------------------------------

void removeAccountKeys(Value& map) {
  if (!map.isMap()) return;
  map.remove(kAccountKey);
  map.remove(kMountId);
  if (map.get(kExecution).isMap()) {
    Value& execution = map.member(kExecution);
    execution.remove(kAccountKey);
    execution.remove(kMountId);
  }
}

bool hasAccountKeys(const Value& map) {
  if (map.contains(kAccountKey) || map.contains(kMountId)) return true;
  const Value execution = map.value(kExecution);
  return execution.contains(kAccountKey) || execution.contains(kMountId);
}

// A package must not pick the trading account or the mount, in whichever
// part it names them: the metadata itself, its "execution" map, or the
// metadata of the runtime bundle it carries. `metadata` is the caller's own.
void removeAccountBinding(Value& metadata) {
  removeAccountKeys(metadata);
  // Walked only when there is something to remove: the walk writes.
  if (hasAccountKeys(metadata.get(kRuntimeBundle).get(kMetadata))) {
    removeAccountKeys(metadata.member(kRuntimeBundle).member(kMetadata));
  }
}

bool hasAccountBinding(const Value& metadata) {
  return hasAccountKeys(metadata) || hasAccountKeys(metadata.value(kRuntimeBundle).value(kMetadata));
}

// An asset path that may be used: not empty, and safe (else a line says
// that the asset was `dropped` or "not exported").
bool usableAssetPath(const QString& path, const char* what) {
  if (path.isEmpty()) return false;
  if (BlueprintAssetPath::isSafe(path)) return true;
  debugPrint(QStringLiteral("[Blueprint][package] asset %1: unsafe path \"%2\"").arg(QLatin1String(what), path));
  return false;
}

// --- reading ------------------------------------------------------------

void verifySignature(const BlueprintPackageSignature::Content& content) {
  const Value s = content.manifest.value(kSignature);
  if (s.isNull()) return;
  if (!s.isMap()) throw AbandonZipReading{};
  if (s.size() == 0) return;
  const QString algorithm = plainText(s.value(QStringLiteral("algorithm"))).toLower().trimmed();
  const QString value = trimmedText(s.value(QStringLiteral("value")));
  if (algorithm != QLatin1String("sha256") || value.isEmpty()) {
    throw BlueprintFormatError(BlueprintFileCodecService::kInvalidSignatureFieldMessage);
  }
  if (BlueprintPackageSignature::compute(content) == value) return;
  if (!content.blueprint.isNull() && content.preview.isNull() && content.bundle.isNull() &&
      BlueprintPackageSignature::computeLegacy(content) == value) {
    return;
  }
  throw BlueprintFormatError(BlueprintFileCodecService::kSignatureMismatchMessage);
}

// Where an entry's content goes, decided from its name and declared size
// alone: nowhere (folders, links, empty files, asset entries without a
// path), to the assets under rawAssetPath, or to the JSON reader.
enum class EntryUse { skip, asset, json };

EntryUse useOf(const BlueprintZipReader::Entry& e, QString* rawAssetPath) {
  if (!e.regularFile || e.size == 0) return EntryUse::skip;
  const QString matching = matchingName(e.name);
  const qsizetype at = matching.indexOf(QLatin1String("assets/"));
  if (at != 0 && !matching.contains(QLatin1String("/assets/"))) return EntryUse::json;
  *rawAssetPath = e.name.mid(at + 7);
  return rawAssetPath->trimmed().isEmpty() ? EntryUse::skip : EntryUse::asset;
}

// inflated > compressed * ratio, without overflow for any declared sizes.
bool exceedsRatio(qint64 inflated, qint64 compressed, qint64 ratio) {
  return inflated > 0 && compressed <= (inflated - 1) / ratio;
}

// Everything the central directory declares, checked before any entry is
// inflated: sizes first, then ratios. Reading then holds each entry to its
// declared size, so a directory that lies fails there instead of getting
// past these caps.
void checkDeclaredSizes(const std::vector<BlueprintZipReader::Entry>& entries, qint64 archiveBytes,
                        const BlueprintFileCodecService::Limits& limits) {
  qint64 total = 0;
  qint64 json = 0;
  bool entryRatioExceeded = false;
  for (const BlueprintZipReader::Entry& e : entries) {
    QString raw;
    const EntryUse use = useOf(e, &raw);
    if (use == EntryUse::asset && e.size > limits.maxAssetBytes)
      throw BlueprintFormatError(BlueprintFileCodecService::kAssetTooLargeMessage);
    if (use == EntryUse::json) {
      if (e.size > limits.maxJsonBytes - json)
        throw BlueprintFormatError(BlueprintFileCodecService::kJsonTooLargeMessage);
      json += e.size;
    }
    if (e.size > limits.maxTotalBytes - total) throw BlueprintFormatError(BlueprintFileCodecService::kTooLargeMessage);
    total += e.size;
    entryRatioExceeded = entryRatioExceeded || (e.size > limits.ratioFloorBytes && e.compressedSize >= 0 &&
                                                exceedsRatio(e.size, e.compressedSize, limits.maxCompressionRatio));
  }
  if (entryRatioExceeded ||
      (total > limits.ratioFloorBytes && exceedsRatio(total, archiveBytes, limits.maxArchiveRatio))) {
    throw BlueprintFormatError(BlueprintFileCodecService::kCompressionRatioMessage);
  }
}

Value decodeZipPayload(QByteArrayView bytes, const BlueprintFileCodecService::Limits& limits) {
  BlueprintZipReader reader(bytes);
  if (reader.entryCount() > limits.maxEntries)
    throw BlueprintFormatError(BlueprintFileCodecService::kTooManyEntriesMessage);
  const std::vector<BlueprintZipReader::Entry> entries = reader.entries();
  checkDeclaredSizes(entries, bytes.size(), limits);

  Assets assets;
  QHash<QString, size_t> assetIndex;
  BlueprintPackageSignature::Content content;
  content.manifest = Value();

  for (const BlueprintZipReader::Entry& e : entries) {
    QString raw;
    const EntryUse use = useOf(e, &raw);
    if (use == EntryUse::skip) continue;
    if (use == EntryUse::asset) {
      QByteArray data = reader.read(e);
      // May be empty or unsafe: it still counts in the digest, and is
      // dropped from the payload below.
      const QString path = BlueprintAssetPath::sanitize(raw);
      const auto found = assetIndex.constFind(path);
      if (found != assetIndex.constEnd()) {
        assets[*found].second = std::move(data);
      } else {
        assetIndex.insert(path, assets.size());
        assets.emplace_back(path, std::move(data));
      }
      continue;
    }
    const json::ParseResult r = json::parse(reader.read(e));
    if (!r.ok()) throwJsonError(e.name, r);
    if (!r.value.isMap()) continue;
    const QString matching = matchingName(e.name);
    if (namesPart(matching, QLatin1String("manifest.json")))
      content.manifest = r.value;
    else if (namesPart(matching, QLatin1String("blueprint.json")))
      content.blueprint = r.value;
    else if (namesPart(matching, QLatin1String("blueprint.preview.json")))
      content.preview = r.value;
    else if (namesPart(matching, QLatin1String("runtime.bundle.json")))
      content.bundle = r.value;
  }
  if (content.blueprint.isNull() && content.preview.isNull()) {
    throw BlueprintFormatError(BlueprintFileCodecService::kZipMissingBlueprintMessage);
  }
  if (content.manifest.isNull()) content.manifest = Value::map();
  content.assets = &assets;
  verifySignature(content);

  // Dropped here, on the path the digest covered: sanitizing it again for
  // the metadata would turn "/y" (from "..//y") into the usable "y".
  Value encodedAssets = Value::map();
  for (const auto& [path, data] : assets) {
    if (usableAssetPath(path, "dropped")) encodedAssets.insert(path, QString::fromLatin1(data.toBase64()));
  }
  Value payload = Value::object({{kManifest, content.manifest}});
  if (!content.blueprint.isNull()) payload.insert(kBlueprint, content.blueprint);
  if (!content.preview.isNull()) payload.insert(kBlueprintPreview, content.preview);
  if (!content.bundle.isNull()) payload.insert(kRuntimeBundle, content.bundle);
  payload.insert(kAssets, encodedAssets);
  return payload;
}

Value decodePayload(QByteArrayView bytes, const BlueprintFileCodecService::Limits& limits) {
  if (BlueprintZipReader::looksLikeZip(bytes)) {
    try {
      return decodeZipPayload(bytes, limits);
    } catch (const AbandonZipReading&) {
      // Read as text below, which fails for archive bytes with the
      // decoder's own error.
    }
  }
  // Archive bytes fail as text at their first byte, whatever their size.
  if (!BlueprintZipReader::looksLikeZip(bytes) && bytes.size() > limits.maxJsonBytes)
    throw BlueprintFormatError(BlueprintFileCodecService::kJsonTooLargeMessage);
  const json::ParseResult r = json::parse(bytes);
  if (!r.ok()) throwJsonError({}, r);
  if (!r.value.isMap()) throw BlueprintFormatError(BlueprintFileCodecService::kRootNotObjectMessage);
  return r.value;
}

BlueprintDocumentPtr parseDocumentFromPayload(const Value& payload) {
  const Value blueprint = payload.value(kBlueprint);
  if (blueprint.isMap()) return BlueprintDocument::fromJson(blueprint);
  const Value preview = payload.value(kBlueprintPreview);
  if (preview.isMap()) return BlueprintDocument::fromJson(preview);
  if (payload.contains(QStringLiteral("id")) && payload.contains(QStringLiteral("nodes")) &&
      payload.contains(QStringLiteral("connections"))) {
    return BlueprintDocument::fromJson(payload);
  }
  throw BlueprintFormatError(BlueprintFileCodecService::kMissingBlueprintMessage);
}

// Asset path -> text of the value; empty and unsafe paths dropped.
Value castAssetsMap(const Value& raw) {
  Value out = Value::map();
  if (!raw.isMap()) return out;
  for (const auto& [key, v] : raw.asMap()) {
    const QString path = BlueprintAssetPath::sanitize(key);
    if (!usableAssetPath(path, "dropped")) continue;
    out.insert(path, v.isNull() ? QString() : bpjson::textOf(v));
  }
  return out;
}

// Entries are shared, not copied: the manifest is already the reader's own
// deep copy, and each copy costs some 30 bytes per byte of its JSON text.
Value castManifestParameterSchema(const Value& raw) {
  Value out = Value::list();
  for (const Value& entry : raw.asList()) {
    if (entry.isMap()) out.append(entry);
  }
  return out;
}

void mergeManifest(Value& md, const Value& m, const Value& bundle, const Value& assets) {
  const auto setFromManifest = [&](const QString& key, const QString& manifestKey) {
    const QString text = trimmedText(m.value(manifestKey));
    if (!text.isEmpty()) md.insert(key, text);
  };
  // "Has none" reads absent and null alike.
  const auto manifestOrMetadata = [&](const QString& key) {
    const Value v = m.value(key);
    return v.isNull() ? md.value(key) : v;
  };

  setFromManifest(QStringLiteral("author"), QStringLiteral("author"));
  setFromManifest(QStringLiteral("description"), QStringLiteral("description"));
  setFromManifest(QStringLiteral("projectMarketScope"), QStringLiteral("marketScope"));
  setFromManifest(QStringLiteral("runtimeMode"), QStringLiteral("runtimeMode"));
  setFromManifest(QStringLiteral("template"), QStringLiteral("template"));

  const QString visibility = BlueprintFileCodecService::normalizeVisibility(plainText(manifestOrMetadata(kVisibility)));
  const QString packageType = trimmedText(manifestOrMetadata(kPackageType));
  bool sourceAvailable = packageType != QLatin1String("runtime");
  if (m.contains(kSourceAvailable)) {
    const Value given = m.value(kSourceAvailable);
    sourceAvailable = !(given.isBool() && !given.toBool());
  }
  md.insert(kVisibility, visibility);
  md.insert(kPackageType, sourceAvailable ? QStringLiteral("source") : QStringLiteral("runtime"));
  md.insert(kSourceAvailable, sourceAvailable);

  const QString message = trimmedText(manifestOrMetadata(kProtectedMessage));
  md.insert(kProtectedMessage, message.isEmpty() ? BlueprintFileCodecService::kDefaultProtectedMessage : message);

  const Value execution = bpjson::readMapCopy(m, kExecution, kWhere);
  if (execution.size() > 0) {
    md.insert(kExecution, execution);
    for (const char* key : {"accountKey", "marketType", "contractMode", "mode", "interval"}) {
      const QString k = QString::fromLatin1(key);
      const QString text = trimmedText(execution.value(k));
      if (!text.isEmpty()) md.insert(k, text);
    }
  }

  const Value schema = castManifestParameterSchema(m.value(kParameterSchema));
  if (schema.size() > 0) {
    md.insert(kCustomParameters, schema);
    md.insert(kParameterSchema, schema.deepCopy());
  }
  if (assets.size() > 0) md.insert(kAssets, assets);
  if (bundle.size() > 0) {
    md.insert(kRuntimeBundle, bundle);
    md.insert(kVisibility, QStringLiteral("protected"));
    md.insert(kPackageType, QStringLiteral("runtime"));
    md.insert(kSourceAvailable, false);
  }
}

// --- writing ------------------------------------------------------------

bool isStrictBase64(const QString& text) {
  if (text.size() % 4 != 0) return false;
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    const bool ok = (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'+' ||
                    u == u'/' || u == u'=';
    if (!ok) return false;
  }
  return QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors).decodingStatus ==
         QByteArray::Base64DecodingStatus::Ok;
}

QByteArray assetBytes(const Value& v, bool* usable) {
  *usable = true;
  if (v.isString()) {
    const QString& text = v.stringRef();
    if (isStrictBase64(text)) return QByteArray::fromBase64(text.toLatin1());
    return text.toUtf8();
  }
  if (v.isList()) {
    QByteArray out;
    out.reserve(v.size());
    // Numbers outside 0..255 keep their low eight bits; reals too large for
    // an integer (and NaN) count as 0.
    for (const Value& element : v.asList()) {
      qint64 n = 0;
      if (element.isInt())
        n = element.toInt();
      else if (element.isReal() && std::fabs(element.toDouble()) < 9.2e18)
        n = static_cast<qint64>(element.toDouble());
      out.append(static_cast<char>(n & 0xFF));
    }
    return out;
  }
  *usable = false;
  return {};
}

Assets collectAssetsFromMetadata(const Value& metadata) {
  Assets out;
  const Value raw = metadata.value(kAssets);
  if (!raw.isMap()) return out;
  QHash<QString, size_t> index;
  for (const auto& [key, v] : raw.asMap()) {
    const QString path = BlueprintAssetPath::sanitize(key);
    if (!usableAssetPath(path, "not exported")) continue;
    bool usable = false;
    QByteArray data = assetBytes(v, &usable);
    if (!usable) continue;
    const auto found = index.constFind(path);
    if (found != index.constEnd()) {
      out[*found].second = std::move(data);
    } else {
      index.insert(path, out.size());
      out.emplace_back(path, std::move(data));
    }
  }
  return out;
}

bool isProtectedRuntimeDocument(const Value& metadata) {
  const Value sourceAvailable = metadata.value(kSourceAvailable);
  if (sourceAvailable.isBool() && !sourceAvailable.toBool()) return true;
  const Value packageType = metadata.value(kPackageType);
  if (!packageType.isNull() && bpjson::textOf(packageType) == QLatin1String("runtime")) return true;
  return metadata.value(kRuntimeBundle).isMap();
}

bool shouldExportProtected(const Value& metadata) {
  return isProtectedRuntimeDocument(metadata) ||
         BlueprintFileCodecService::normalizeVisibility(plainText(metadata.value(kVisibility))) ==
             QLatin1String("protected");
}

// The entries of "customParameters" (else "parameterSchema") that name a
// node and a parameter, first of each key, with "id", "nodeId" and
// "paramKey" set.
ValueList projectCustomParameterMaps(const Value& metadata) {
  Value list = metadata.value(kCustomParameters);
  if (list.isNull()) list = metadata.value(kParameterSchema);
  ValueList out;
  if (!list.isList()) return out;
  QSet<QString> seen;
  for (const Value& element : std::as_const(list).asList()) {
    if (!element.isMap()) continue;
    const Value mappingValue = element.value(kMapping);
    const Value& mapping = mappingValue.isMap() ? mappingValue : element;
    const auto pick = [&](const QString& key) {
      const Value own = element.value(key);
      return trimmedText(own.isNull() ? mapping.value(key) : own);
    };
    const QString nodeId = pick(kNodeId);
    const QString paramKey = pick(kParamKey);
    if (nodeId.isEmpty() || paramKey.isEmpty()) continue;
    const QString key = nodeId + QStringLiteral("::") + paramKey;
    if (seen.contains(key)) continue;
    seen.insert(key);
    Value entry = element.deepCopy();
    entry.insert(QStringLiteral("id"), key);
    entry.insert(kNodeId, nodeId);
    entry.insert(kParamKey, paramKey);
    out.push_back(std::move(entry));
  }
  return out;
}

Value mappingObject(const QString& nodeId, const QString& schemaId, const QString& nodeName, const QString& paramKey) {
  return Value::object({{kNodeId, nodeId},
                        {QStringLiteral("nodeSchemaId"), schemaId},
                        {QStringLiteral("nodeName"), nodeName},
                        {kParamKey, paramKey}});
}

Value buildProtectedParameterSchema(const BlueprintRuntimeBundle& bundle) {
  Value out = Value::list();
  for (const BlueprintExposedParameter& p : bundle.exposedParameters) {
    Value entry = p.toJson();
    entry.insert(QStringLiteral("id"), p.nodeId + QStringLiteral("::") + p.paramKey);
    entry.insert(kMapping, mappingObject(p.nodeId, p.nodeSchemaId, p.nodeName, p.paramKey));
    out.append(std::move(entry));
  }
  return out;
}

// The execution settings a package carries. The account is not among
// them: whoever installs the package chooses it.
Value buildExecutionConfig(const Value& metadata) {
  const Value given = metadata.value(kExecution);
  const Value execution = given.isMap() ? given : Value::map();
  const auto pick = [&](const QString& key) {
    const Value own = metadata.value(key);
    if (!own.isNull()) return trimmedText(own);
    return trimmedText(execution.value(key));
  };
  QString mode;
  for (const Value& candidate :
       {metadata.value(QStringLiteral("contractMode")), metadata.value(QStringLiteral("mode")),
        execution.value(QStringLiteral("contractMode")), execution.value(QStringLiteral("mode"))}) {
    if (!candidate.isNull()) {
      mode = trimmedText(candidate);
      break;
    }
  }
  return Value::object({{"marketType", pick(QStringLiteral("marketType"))},
                        {"contractMode", mode},
                        {"mode", mode},
                        {"interval", pick(QStringLiteral("interval"))}});
}

Value storedOr(const Value& metadata, const QString& key, const Value& fallback) {
  const Value v = metadata.value(key);
  return v.isNull() ? fallback : v.deepCopy();
}

Value buildManifest(const BlueprintDocument& document, const Value& parameterSchema, bool isProtected) {
  const Value& md = document.metadata();
  return Value::object({
      {"name", document.name()},
      {"version", document.version()},
      {"updatedAtMs", document.updatedAtMs()},
      {"format", BlueprintFileCodecService::kFormat},
      {"schemaVersion", BlueprintFileCodecService::kSchemaVersion},
      {"container", "zip"},
      {"visibility", isProtected ? QStringLiteral("protected")
                                 : BlueprintFileCodecService::normalizeVisibility(plainText(md.value(kVisibility)))},
      {"packageType", isProtected ? "runtime" : "source"},
      {"sourceAvailable", !isProtected},
      {"protectedMessage", storedOr(md, kProtectedMessage, BlueprintFileCodecService::kDefaultProtectedMessage)},
      {"author", storedOr(md, QStringLiteral("author"), "")},
      {"description", storedOr(md, QStringLiteral("description"), "")},
      {"marketScope", storedOr(md, QStringLiteral("projectMarketScope"), "all")},
      {"runtimeMode", storedOr(md, QStringLiteral("runtimeMode"), "paper")},
      {"template", storedOr(md, QStringLiteral("template"), "")},
      {"execution", buildExecutionConfig(md)},
      {"parameterSchema", parameterSchema},
      {"exportedAtMs", clock().nowMs()},
  });
}

BlueprintDocumentPtr buildProtectedPreviewDocument(const BlueprintDocument& document, const Value& parameterSchema) {
  Value md = document.metadata().deepCopy();
  md.remove(QStringLiteral("canvasGroups"));
  md.remove(kRuntimeBundle);
  removeAccountBinding(md);
  md.insert(kVisibility, QStringLiteral("protected"));
  md.insert(kPackageType, QStringLiteral("runtime"));
  md.insert(kSourceAvailable, false);
  md.insert(kProtectedMessage, storedOr(md, kProtectedMessage, BlueprintFileCodecService::kDefaultProtectedMessage));
  md.insert(kCustomParameters, parameterSchema.deepCopy());
  md.insert(kParameterSchema, parameterSchema.deepCopy());
  return BlueprintDocument::create({
      .id = document.id(),
      .name = document.name(),
      .version = document.version(),
      .updatedAtMs = document.updatedAtMs(),
      .metadata = std::move(md),
      .entryGraphId = document.entryGraphId(),
  });
}

QByteArray indented(const Value& v) { return json::write(v, {.indent = 2}); }

QByteArray encodeZipBytes(const Value& manifest, const Value& blueprint, const Value& preview, const Value& bundle,
                          const Assets& assets) {
  BlueprintZipWriter zip;
  zip.add(QStringLiteral("manifest.json"), indented(manifest));
  if (!blueprint.isNull()) zip.add(QStringLiteral("blueprint.json"), indented(blueprint));
  if (!preview.isNull()) zip.add(QStringLiteral("blueprint.preview.json"), indented(preview));
  if (!bundle.isNull()) zip.add(QStringLiteral("runtime.bundle.json"), indented(bundle));
  for (const auto& [path, data] : assets) zip.add(QStringLiteral("assets/") + BlueprintAssetPath::sanitize(path), data);
  return zip.finish();
}

void writeAtomically(const QString& path, const QByteArray& bytes) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    throw Error(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
  }
  if (file.write(bytes) != bytes.size()) {
    const QString reason = file.errorString();
    file.cancelWriting();
    throw Error(QStringLiteral("Cannot write %1: %2").arg(path, reason));
  }
  if (!file.commit()) throw Error(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
}

}  // namespace

BlueprintFileCodecService::BlueprintFileCodecService(BlueprintNodeCatalog& catalog,
                                                     std::shared_ptr<BlueprintCompilerService> compiler,
                                                     std::shared_ptr<BlueprintFileDialogs> dialogs)
    : catalog_(catalog), compiler_(std::move(compiler)), dialogs_(std::move(dialogs)) {
  if (!compiler_ || !dialogs_) throw std::invalid_argument("BlueprintFileCodecService needs a compiler and dialogs");
}

BlueprintFileCodecService::BlueprintFileCodecService(BlueprintNodeCatalog& catalog,
                                                     std::shared_ptr<BlueprintFileDialogs> dialogs)
    : BlueprintFileCodecService(catalog, std::make_shared<BlueprintCompilerService>(catalog), std::move(dialogs)) {}

// --- reading ------------------------------------------------------------

BlueprintDocumentPtr BlueprintFileCodecService::decodeDocumentBytes(QByteArrayView bytes, const Limits& limits) {
  const Value payload = decodePayload(bytes, limits);
  const BlueprintDocumentPtr document = parseDocumentFromPayload(payload);
  const Value manifest = bpjson::readMapCopy(payload, kManifest, kWhere);
  const Value bundle = bpjson::readMapCopy(payload, kRuntimeBundle, kWhere);
  const Value assets = castAssetsMap(payload.value(kAssets));

  if (manifest.size() == 0 && assets.size() == 0 && !hasAccountBinding(document->metadata())) return document;
  Value md = document->metadata().deepCopy();
  if (manifest.size() == 0) {
    if (assets.size() > 0) md.insert(kAssets, assets);
  } else {
    mergeManifest(md, manifest, bundle, assets);
  }
  removeAccountBinding(md);
  return document->copyWith({.metadata = std::move(md)});
}

QCoro::Task<BlueprintDocumentPtr> BlueprintFileCodecService::importFromFile() {
  const std::optional<QString> path = co_await dialogs_->chooseFileToOpen();
  if (!path) co_return BlueprintDocumentPtr();
  QFile file(*path);
  if (!file.open(QIODevice::ReadOnly)) {
    throw Error(QStringLiteral("Cannot read %1: %2").arg(*path, file.errorString()));
  }
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) {
    throw Error(QStringLiteral("Cannot read %1: %2").arg(*path, file.errorString()));
  }
  co_return decodeDocumentBytes(bytes);
}

// --- writing ------------------------------------------------------------

QCoro::Task<std::optional<QString>> BlueprintFileCodecService::exportToFile(BlueprintDocumentPtr document) {
  auto choosing = dialogs_->chooseFileToSave(suggestedFileName(document->name()));
  const std::optional<QString> chosen = co_await std::move(choosing);
  if (!chosen) co_return std::nullopt;
  const QString path = normalizeExportPath(*chosen);
  const QByteArray bytes = encodeDocumentBytes(document, isJsonExportPath(path) ? Container::json : Container::zip);
  writeAtomically(path, bytes);
  co_return path;
}

QByteArray BlueprintFileCodecService::encodeDocumentBytes(const BlueprintDocumentPtr& document, Container container) {
  const Value& md = document->metadata();
  const Assets assets = collectAssetsFromMetadata(md);
  const bool isProtected = shouldExportProtected(md);

  Value blueprint;
  Value preview;
  Value bundleJson;
  Value parameterSchema;
  if (isProtected) {
    BlueprintRuntimeBundle bundle = runtimeBundleForExport(document);
    removeAccountBinding(bundle.metadata);
    parameterSchema = buildProtectedParameterSchema(bundle);
    bundleJson = bundle.toJson();
    preview = buildProtectedPreviewDocument(*document, parameterSchema)->toJson();
  } else {
    parameterSchema = buildExposedParameterSchema(*document);
    blueprint = document->toJson();
    if (blueprint.get(kMetadata).isMap()) removeAccountBinding(blueprint.member(kMetadata));
  }

  Value manifest = buildManifest(*document, parameterSchema, isProtected);
  Value paths = Value::list();
  for (const auto& asset : assets) paths.append(asset.first);
  manifest.insert(kAssets, paths);
  manifest.insert(QStringLiteral("signedAtMs"), clock().nowMs());
  const QString digest = BlueprintPackageSignature::compute(
      {.manifest = manifest, .blueprint = blueprint, .preview = preview, .bundle = bundleJson, .assets = &assets});
  manifest.insert(kSignature, Value::object({{"algorithm", "sha256"}, {"value", digest}}));

  if (container == Container::zip) return encodeZipBytes(manifest, blueprint, preview, bundleJson, assets);
  Value out = Value::object({{kManifest, manifest}});
  if (isProtected) {
    out.insert(kBlueprintPreview, preview);
    out.insert(kRuntimeBundle, bundleJson);
  } else {
    out.insert(kBlueprint, blueprint);
  }
  if (!assets.empty()) {
    Value encoded = Value::map();
    for (const auto& [path, data] : assets) encoded.insert(path, QString::fromLatin1(data.toBase64()));
    out.insert(kAssets, encoded);
  }
  return indented(out);
}

BlueprintRuntimeBundle BlueprintFileCodecService::runtimeBundleForExport(const BlueprintDocumentPtr& document) {
  const Value stored = document->metadata().value(kRuntimeBundle);
  if (stored.isMap()) return BlueprintRuntimeBundle::fromJson(stored);
  const BlueprintCompileResult result = compiler_->compile(document);
  if (result.ok && result.compiled) return BlueprintRuntimeBundle::fromCompiled(*result.compiled);
  throw BlueprintStateError(kMustCompileMessage);
}

Value BlueprintFileCodecService::buildExposedParameterSchema(const BlueprintDocument& document) {
  QHash<QString, BlueprintNodePtr> nodes;
  for (const BlueprintNodePtr& node : document.nodes()) nodes.insert(node->id(), node);

  Value out = Value::list();
  for (const Value& entry : projectCustomParameterMaps(document.metadata())) {
    const QString paramKey = plainText(entry.value(kParamKey));
    const BlueprintNodePtr node = nodes.value(plainText(entry.value(kNodeId)));
    if (!node || paramKey.isEmpty()) continue;
    const BlueprintNodeSchemaPtr schema = catalog_.schemaForNode(*node);
    if (!schema) continue;
    BlueprintParamSchemaPtr param;
    for (const BlueprintParamSchemaPtr& candidate : schema->params) {
      if (candidate->key == paramKey) {
        param = candidate;
        break;
      }
    }
    if (!param) continue;

    Value v = entry.value(QStringLiteral("value"));
    if (v.isNull()) v = entry.value(QStringLiteral("defaultValue"));
    if (v.isNull()) v = param->defaultValue;
    const auto ownOr = [&](const char* key, const QString& fallback) {
      const Value given = entry.value(QString::fromLatin1(key));
      return trimmedText(given).isEmpty() ? fallback : bpjson::textOf(given);
    };
    const QString id = ownOr("id", node->id() + QStringLiteral("::") + paramKey);
    out.append(Value::object({
        {"id", id},
        {"nodeId", node->id()},
        {"nodeSchemaId", schema->id},
        {"nodeName", schema->title},
        {"paramKey", param->key},
        {"label", ownOr("label", param->label)},
        {"type", name(param->type)},
        {"defaultValue", v.deepCopy()},
        {"value", v.deepCopy()},
        {"description", ownOr("description", param->description)},
        {"options", bpjson::textListValue(param->options)},
        {"min", param->min},
        {"max", param->max},
        {"mapping", mappingObject(node->id(), schema->id, schema->title, param->key)},
    }));
  }
  return out;
}

// --- names and paths ----------------------------------------------------

QString BlueprintFileCodecService::suggestedFileName(const QString& documentName) {
  QString out = documentName.trimmed();
  if (out.isEmpty()) return QStringLiteral("blueprint");
  for (QChar& c : out) {
    if (QStringView(u"\\/:*?\"<>|").contains(c)) c = QLatin1Char('_');
  }
  return out;
}

QString BlueprintFileCodecService::normalizeExportPath(const QString& path) {
  QString out = path.trimmed();
  while (out.endsWith(QLatin1String(".kbpz.kbpz"), Qt::CaseInsensitive)) out.chop(5);
  while (out.endsWith(QLatin1String(".json.json"), Qt::CaseInsensitive)) out.chop(5);
  if (out.endsWith(QLatin1String(".kbpz"), Qt::CaseInsensitive) ||
      out.endsWith(QLatin1String(".json"), Qt::CaseInsensitive)) {
    return out;
  }
  return out + QStringLiteral(".kbpz");
}

bool BlueprintFileCodecService::isJsonExportPath(const QString& path) {
  return path.endsWith(QLatin1String(".json"), Qt::CaseInsensitive);
}

QString BlueprintFileCodecService::normalizeVisibility(const QString& text) {
  return text == QLatin1String("protected") ? QStringLiteral("protected") : QStringLiteral("public");
}

}  // namespace kw
