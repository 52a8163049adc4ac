#pragma once
// What a trade mount is bound to for one run (account, exchange, interval)
// and its blueprint compiled with the mount's own parameter values and
// identity in the plan's metadata. Keeps no state between calls.
#include "blueprint_core/models/blueprint_document.h"
#include "blueprint_core/models/compiled_blueprint.h"
#include "foundation/value.h"

#include <QString>

#include <memory>
#include <optional>

namespace kw {

class BlueprintCompilerService;

// Immutable: what a mount runs against in one run.
struct BlueprintTradeRuntimeBinding {
  QString accountKey;       // "paper" when the mount has no account at all
  QString accountPlatform;  // the account's exchange; may be empty
  QString interval;         // the blueprint's candle interval
  QString marketType;       // "spot" or "futures", always the mount's

  bool isFutures() const { return marketType == QLatin1String("futures"); }
  bool operator==(const BlueprintTradeRuntimeBinding&) const = default;
};

// The parts of a trade mount that binding and compiling read.
struct BlueprintMountBindingSubject {
  QString mountId;
  QString accountKey;
  QString accountPlatform;
  QString symbol;
  QString blueprintName;
  bool live = false;
  QString marketType = QStringLiteral("futures");
  int leverage = 10;                      // the mount's clamped leverage
  Value parameterValues = Value::map();   // "<nodeId>::<paramKey>" -> value
};

// Everything the binding reads from other services, looked up in the
// registry at the moment of the call. Tests replace it.
class BlueprintMountBindingServices {
 public:
  virtual ~BlueprintMountBindingServices() = default;
  // None without the account service or a current account.
  virtual std::optional<Value> currentLoggedInAccount() const;
  // The user's account rows, in list order.
  virtual ValueList accounts() const;
  // None without the settings service.
  virtual std::optional<QString> defaultInterval() const;
};

class BlueprintMountBinding {
 public:
  static inline const QString kPaperAccountKey = QStringLiteral("paper");

  // The registry view by default; `compiler` null compiles over this
  // thread's catalog.
  explicit BlueprintMountBinding(std::shared_ptr<const BlueprintMountBindingServices> services = {},
                                 BlueprintCompilerService* compiler = nullptr);
  ~BlueprintMountBinding();

  // ---- Blueprint identity ----------------------------------------------------
  static QString blueprintDisplayName(const BlueprintDocument& document);
  // Display name, else document name, else the mount's stored name, else the
  // untitled text.
  static QString mountBlueprintDisplayName(const BlueprintDocument& document, const QString& mountBlueprintName);
  // SHA-1 of the compact JSON text, 40 lower-case hex digits.
  static QString blueprintDocumentHash(const BlueprintDocument& document);

  // ---- Runtime binding -------------------------------------------------------
  // Nothing for a live mount without an account key, or whose account is not
  // the logged-in one on the same exchange (with a diagnostic line).
  std::optional<BlueprintTradeRuntimeBinding> resolveRuntimeBinding(const BlueprintDocument& document,
                                                                    const BlueprintMountBindingSubject& mount) const;
  std::optional<Value> findAccountByKey(const QString& key, const QString& platformHint) const;
  QString resolveBlueprintInterval(const BlueprintDocument& document) const;
  static int mountRuntimeLeverage(const BlueprintMountBindingSubject& mount,
                                  const BlueprintTradeRuntimeBinding& binding);

  // ---- Compilation -------------------------------------------------------------
  // Nothing when the compiler reports issues or a shipped bundle fails its
  // checks; a bundle that cannot be read throws kw::Error.
  std::optional<CompiledBlueprint> compileForMount(const BlueprintDocumentPtr& document,
                                                   const BlueprintMountBindingSubject& mount,
                                                   const BlueprintTradeRuntimeBinding& binding) const;
  static ValueList projectParameterMapsWithMountValues(const Value& metadata, const Value& parameterValues);
  static Value metadataForMount(const Value& metadata, const BlueprintMountBindingSubject& mount,
                                const ValueList& parameters, const BlueprintTradeRuntimeBinding& binding);
  static BlueprintDocumentPtr applyParameterMapsToDocument(const BlueprintDocumentPtr& document,
                                                           const ValueList& parameters);
  static CompiledBlueprint replaceCompiledMetadata(const CompiledBlueprint& compiled, const Value& metadata);

 private:
  std::shared_ptr<const BlueprintMountBindingServices> services_;
  std::unique_ptr<BlueprintCompilerService> ownCompiler_;
  BlueprintCompilerService* compiler_;
};

}  // namespace kw
