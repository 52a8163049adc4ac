#pragma once

#include "blueprint_core/models/blueprint_document.h"
#include "foundation/value.h"

#include <QString>
#include <QStringView>

#include <tsl/ordered_set.h>

#include <functional>
#include <memory>
#include <vector>

namespace kw {

// The node ids and the wire ids of one document, as views of the document's
// own texts, hashed with the value maps' hasher. A set is made once for the
// document it was asked of and kept while that very document lives, so the
// edits made from it (a paste checks every new id against a few hundred)
// and the undo that brings it back do not hash all its ids again.
class BlueprintDocumentIds {
 public:
  struct ViewHash {
    size_t operator()(QStringView id) const noexcept {
      return QStringHasher{}(QString::fromRawData(reinterpret_cast<const QChar*>(id.utf16()), id.size()));
    }
  };
  using IdSet = tsl::ordered_set<QStringView, ViewHash, std::equal_to<QStringView>, std::allocator<QStringView>,
                                 std::vector<QStringView>>;

  // The ids of the document's nodes, or of its wires.
  const IdSet& nodeIds(const BlueprintDocumentPtr& document);
  const IdSet& connectionIds(const BlueprintDocumentPtr& document);

 private:
  struct Kept {
    // Not owned: a document no longer held anywhere is not kept for its ids,
    // and a dead one never matches a live one at the same address.
    std::weak_ptr<const BlueprintDocument> document;
    IdSet ids;
    // The ids `fill` puts in for the document, made again only for another
    // document than the one kept.
    const IdSet& of(const BlueprintDocumentPtr& other,
                    const std::function<void(const BlueprintDocument&, IdSet&)>& fill);
  };
  Kept nodes_;
  Kept connections_;
};

}  // namespace kw
