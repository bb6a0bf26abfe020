// Function.VXf reader on arbitrary bytes: every stored entry must respect the record
// limits and be valid UTF-8, and the lookups must agree with the entries.
#include "common/platform/utf8.h"
#include "editor/model/catalogue.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vx::FunctionCatalogue catalogue;
    catalogue.LoadBytes(std::string_view(reinterpret_cast<const char*>(data), size));
    if (catalogue.FunctionsList().size() > static_cast<std::size_t>(vx::kFileFunctionMax)) {
        std::abort();
    }
    for (int i = 0; i < vx::kFunctionCount; ++i) {
        const vx::FunctionDef& def = catalogue.Entry(i);
        if (vx::Utf8Length(def.name) > vx::kFunctionNameMaxChars ||
            vx::Utf8Length(def.typeX) > vx::kTypeMaxChars ||
            vx::Utf8Length(def.typeY) > vx::kTypeMaxChars ||
            vx::Utf8Length(def.typeResult) > vx::kTypeMaxChars || !vx::IsValidUtf8(def.name)) {
            std::abort();
        }
        const int found = catalogue.FindExact(def.name);
        if (!def.name.empty() && found >= 0 && catalogue.Entry(found).name != def.name) {
            std::abort();
        }
    }
    if (catalogue.Entry(0) != vx::BuiltinOperators()[0]) {
        std::abort();
    }
    return 0;
}
