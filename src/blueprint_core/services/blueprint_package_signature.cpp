/*
 * Feeds a package's manifest, JSON parts and assets into one SHA-256 run and returns the hex
 * digest. Both public methods share the manifest and asset helpers and differ in how they feed the
 * JSON parts in between. The feeding order shapes the digest, so changing it breaks comparison
 * with stored signatures.
 */
#include "blueprint_core/services/blueprint_package_signature.h"

#include "blueprint_core/services/sha256.h"
#include "foundation/json_writer.h"

#include <algorithm>

namespace kw {
namespace {

const char kZero = '\0';

void addManifest(Sha256& sha, const Value& manifest) {
  // The removal works on a copy, so the caller's manifest keeps its signature; a non-map manifest
  // is hashed as an empty map.
  Value covered = manifest.isMap() ? manifest.shallowCopy() : Value::map();
  covered.remove(QStringLiteral("signature"));
  sha.update(json::writeCanonical(covered));
  sha.update(QByteArrayView(&kZero, 1));
}

void addNamedPart(Sha256& sha, const char* name, const Value& part) {
  // An absent part adds not even its name or separators.
  if (part.isNull()) return;
  sha.update(QByteArrayView(name));
  sha.update(QByteArrayView(&kZero, 1));
  sha.update(json::writeCanonical(part));
  sha.update(QByteArrayView(&kZero, 1));
}

void addAssets(Sha256& sha, const BlueprintPackageSignature::Assets* assets) {
  if (!assets) return;
  // Sorting pointers avoids copying asset bytes; paths given as "b", "a" are hashed as "a", "b",
  // while equal paths keep their given order.
  std::vector<const std::pair<QString, QByteArray>*> sorted;
  sorted.reserve(assets->size());
  for (const auto& asset : *assets) sorted.push_back(&asset);
  // QString orders by UTF-16 code units.
  std::stable_sort(sorted.begin(), sorted.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
  for (const auto* asset : sorted) {
    sha.update(asset->first.toUtf8());
    sha.update(QByteArrayView(&kZero, 1));
    sha.update(asset->second);
    sha.update(QByteArrayView(&kZero, 1));
  }
}

}  // namespace

QString BlueprintPackageSignature::compute(const Content& content) {
  Sha256 sha;
  addManifest(sha, content.manifest);
  addNamedPart(sha, "blueprint.json", content.blueprint);
  addNamedPart(sha, "blueprint.preview.json", content.preview);
  addNamedPart(sha, "runtime.bundle.json", content.bundle);
  addAssets(sha, content.assets);
  return sha.finishHex();
}

QString BlueprintPackageSignature::computeLegacy(const Content& content) {
  Sha256 sha;
  addManifest(sha, content.manifest);
  // With a null blueprint, only manifest and assets are hashed.
  if (!content.blueprint.isNull()) {
    sha.update(json::writeCanonical(content.blueprint));
    sha.update(QByteArrayView(&kZero, 1));
  }
  addAssets(sha, content.assets);
  return sha.finishHex();
}

}  // namespace kw
