#pragma once

#include <filesystem>
#include <iosfwd>
#include <string>

namespace vx::cli {

// Exit codes of vxcli.
inline constexpr int kExitOk = 0;
inline constexpr int kExitInvalid = 1; // the program failed validation or lost lines on reading
inline constexpr int kExitError = 2;   // usage error, file not readable or not writable

// Where the catalogues come from and where messages go.
struct CliContext {
    std::filesystem::path catalogueDir; // Function.VXf and Var.VXv
    std::ostream& out;
    std::ostream& err;
};

int Check(const CliContext& context, const std::filesystem::path& file);
int Show(const CliContext& context, const std::filesystem::path& file);
int Save(const CliContext& context, const std::filesystem::path& in,
         const std::filesystem::path& out);
int Export(const CliContext& context, const std::filesystem::path& in,
           const std::filesystem::path& out);

} // namespace vx::cli
