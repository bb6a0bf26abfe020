#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vx::test {

// A fresh settings folder for one test: VX_HOME and XDG_CONFIG_HOME (where Qt keeps its
// own settings, such as the file dialog's history) point at a new temporary folder while
// the object lives; the folder and everything in it are removed afterwards.
class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    std::optional<std::string> previous_;
    std::optional<std::string> previousConfig_;
};

// A fresh empty temporary folder, removed when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// The source tree (for sample data under data/): VX_SOURCE_DIR when set, else the tree built from.
std::filesystem::path SourceDir();

std::string ReadFileBytes(const std::filesystem::path& file);
void WriteFileBytes(const std::filesystem::path& file, const std::string& bytes);

} // namespace vx::test
