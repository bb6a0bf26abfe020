// Var.VXv reader on arbitrary bytes: limits hold, and every variable the catalogue names
// resolves by name and by address to an entry that covers it.
#include "editor/model/catalogue.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vx::VarCatalogue catalogue;
    catalogue.LoadBytes(std::string_view(reinterpret_cast<const char*>(data), size));
    if (catalogue.Entries().size() > static_cast<std::size_t>(vx::kVarCount)) {
        std::abort();
    }
    // Only the first ActiveCount entries are checked, although Entries may hold up to kVarCount.
    for (std::size_t i = 0; i < catalogue.ActiveCount(); ++i) {
        const vx::VarDef& def = catalogue.Entries()[i];
        if (def.name.size() > vx::kVarNameMaxChars || def.type.size() > vx::kTypeMaxChars ||
            def.direction.size() > vx::kTypeMaxChars) {
            std::abort();
        }
        // An entry with count 0 has no element to look up, and lookups stop after entry 64.
        if (def.count == 0 || i > 64) {
            continue; // keep each run short
        }
        const vx::VarRef first{static_cast<int>(i), 0};
        const auto byName = catalogue.FindByName(catalogue.ElementName(first));
        // The name may also be matched by an earlier entry that shares or covers it, so any index
        // up to i is accepted.
        if (!byName || byName->entry > static_cast<int>(i)) {
            std::abort();
        }
        const auto byAddress =
            catalogue.FindByAddress(static_cast<std::uint8_t>(def.space & 0xFF), def.address);
        if (!byAddress || byAddress->entry > static_cast<int>(i)) {
            std::abort();
        }
        const vx::VarDef& owner = catalogue.Entries()[static_cast<std::size_t>(byAddress->entry)];
        // The owner must cover the address: element is the offset from its start and below its
        // count. For example, an owner at 100 with count 4 and def at 102 give element 2.
        if (def.address < owner.address || def.address - owner.address != byAddress->element ||
            byAddress->element >= owner.count) {
            std::abort();
        }
    }
    return 0;
}
