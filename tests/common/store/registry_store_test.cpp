/*
 * Tests RegistryStore, which keeps registry-style keys and typed values in a SQLite file named
 * registry.db in the folder given by VX_HOME, which TempHome sets. The tests also cover the
 * helpers FoldRegName and SplitKeyPath. The store finds its file again on later calls, so it
 * follows a changed VX_HOME or a deleted file. Results are RegStatus codes: success, not found, no
 * more items, invalid parameter or handle, access denied, or bad database for a file it cannot
 * use. The tests cover round trips, case-insensitive names, enumeration order, tree deletion,
 * broken or read-only files and writers on several threads.
 */
#include "common/platform/registry_store.h"

#include "tests/support/temp_home.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using vx::RegistryStore;
using vx::RegValue;

// Builds REG_SZ data as the text plus one terminating zero, which the store keeps as part of the
// bytes.
std::string Sz(const std::string& text) {
    return text + '\0';
}

// Encodes a 32-bit value as four little-endian bytes; for example, 0xDEADBEEF gives EF BE AD DE.
std::string Dword(uint32_t value) {
    return std::string{static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF),
                       static_cast<char>((value >> 16) & 0xFF),
                       static_cast<char>((value >> 24) & 0xFF)};
}

TEST(RegistryStore, ValuesOfEachTypeRoundTrip) {
    const vx::test::TempHome home;
    const RegistryStore store;
    const struct {
        std::string name;
        uint32_t type;
        std::string data;
    } cases[] = {
        {"text", REG_SZ, Sz("zażółć gęślą jaźń")},
        {"empty binary", REG_BINARY, ""},
        {"binary with zeros", REG_BINARY, std::string("\0\x01\xFF\0", 4)},
        {"number", REG_DWORD, Dword(0xDEADBEEF)},
        {"", REG_SZ, Sz("unnamed")},
    };
    // All values go into the same key before any is read back, so a later write must not disturb
    // an earlier one.
    for (const auto& c : cases) {
        ASSERT_EQ(store.SetValue(HKEY_CURRENT_USER, "A\\B", c.name, c.type, c.data),
                  vx::kRegSuccess)
            << c.name;
    }
    for (const auto& c : cases) {
        RegValue value;
        ASSERT_EQ(store.GetValue(HKEY_CURRENT_USER, "A\\B", c.name, value), vx::kRegSuccess);
        EXPECT_EQ(value.type, c.type) << c.name;
        EXPECT_EQ(value.data, c.data) << c.name;
        EXPECT_EQ(value.name, c.name);
    }
    // Type 2 with the bytes "abc" is refused as an invalid parameter, and a hive handle the store
    // does not accept gives kRegInvalidHandle.
    EXPECT_EQ(store.SetValue(HKEY_CURRENT_USER, "A", "x", 2, "abc"), vx::kRegInvalidParameter);
    EXPECT_EQ(store.SetValue(0x80000003, "A", "x", REG_SZ, Sz("a")), vx::kRegInvalidHandle);
}

TEST(RegistryStore, NamesCompareCaseInsensitivelyAndKeepTheirSpelling) {
    const vx::test::TempHome home;
    const RegistryStore store;
    ASSERT_EQ(store.SetValue(HKEY_LOCAL_MACHINE, "Software\\Zażółć", "Łódź", REG_SZ, Sz("1")),
              vx::kRegSuccess);
    // The second write differs only in letter case in both the key path and the value name, so it
    // replaces the first value instead of adding another.
    ASSERT_EQ(store.SetValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\ZAŻÓŁĆ", "ŁÓDŹ", REG_SZ, Sz("2")),
              vx::kRegSuccess);

    std::vector<RegValue> values;
    ASSERT_EQ(store.ListValues(HKEY_LOCAL_MACHINE, "software\\zażółć", values), vx::kRegSuccess);
    ASSERT_EQ(values.size(), 1u);
    // The stored name keeps the spelling of the first write, while the data comes from the second.
    EXPECT_EQ(values[0].name, "Łódź");
    EXPECT_EQ(values[0].data, Sz("2"));
    std::vector<std::string> keys;
    ASSERT_EQ(store.ListKeys(HKEY_LOCAL_MACHINE, "SOFTWARE", keys), vx::kRegSuccess);
    // The key name also keeps its first spelling, even though it was written again in capitals.
    EXPECT_EQ(keys, std::vector<std::string>{"Zażółć"});

    // The two hives are separate trees.
    RegValue value;
    EXPECT_EQ(store.GetValue(HKEY_CURRENT_USER, "Software\\Zażółć", "Łódź", value),
              vx::kRegNotFound);
}

// FoldRegName lowercases ASCII, Polish, Western European and Cyrillic capitals. Following the
// cases: × stays as it is, Ÿ becomes ÿ, dotted İ is left unchanged, and bytes that are not valid
// UTF-8 pass through untouched.
TEST(RegistryStore, FoldsTheLettersOfNames) {
    const struct {
        std::string name;
        std::string folded;
    } cases[] = {
        {"ABCxyz_09", "abcxyz_09"},
        {"ĄĆĘŁŃÓŚŹŻ", "ąćęłńóśźż"},
        {"ÀÉÖÞ×", "àéöþ×"},
        {"ЖЁ", "жё"},
        {"Ÿİ", "ÿİ"},
        {"bad\xFFname", "bad\xFFname"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vx::FoldRegName(c.name), c.folded) << c.name;
    }
}

// EnumKey returns subkeys sorted by name regardless of case, so "C" comes after "b". EnumValue
// returns values in the order they were created.
TEST(RegistryStore, EnumeratesKeysByNameAndValuesInCreationOrder) {
    const vx::test::TempHome home;
    const RegistryStore store;
    for (const char* key : {"b", "C", "a"}) {
        ASSERT_EQ(store.CreateKey(HKEY_CURRENT_USER, std::string("K\\") + key), vx::kRegSuccess);
    }
    for (const char* name : {"zeta", "Alpha", "mid"}) {
        ASSERT_EQ(store.SetValue(HKEY_CURRENT_USER, "K", name, REG_SZ, Sz(name)), vx::kRegSuccess);
    }
    // Overwriting keeps the value's place.
    ASSERT_EQ(store.SetValue(HKEY_CURRENT_USER, "K", "ZETA", REG_DWORD, Dword(1)), vx::kRegSuccess);

    std::vector<std::string> keys;
    // Indices are requested from 0 upward until kRegNoMoreItems; any other status fails the test.
    for (uint32_t i = 0;; ++i) {
        std::string name;
        const vx::RegStatus status = store.EnumKey(HKEY_CURRENT_USER, "K", i, name);
        if (status == vx::kRegNoMoreItems) {
            break;
        }
        ASSERT_EQ(status, vx::kRegSuccess);
        keys.push_back(name);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"a", "b", "C"}));

    std::vector<std::string> names;
    for (uint32_t i = 0;; ++i) {
        RegValue value;
        if (store.EnumValue(HKEY_CURRENT_USER, "K", i, value) != vx::kRegSuccess) {
            break;
        }
        names.push_back(value.name);
    }
    // Overwriting "ZETA" kept both the value's first place and its first spelling, "zeta".
    EXPECT_EQ(names, (std::vector<std::string>{"zeta", "Alpha", "mid"}));
    std::string name;
    // Enumerating a key that does not exist gives kRegNotFound, not kRegNoMoreItems.
    EXPECT_EQ(store.EnumKey(HKEY_CURRENT_USER, "missing", 0, name), vx::kRegNotFound);
}

TEST(RegistryStore, DeletesValuesAndWholeKeyTrees) {
    const vx::test::TempHome home;
    const RegistryStore store;
    ASSERT_EQ(store.SetValue(HKEY_CURRENT_USER, "T\\A\\Deep", "v", REG_SZ, Sz("1")),
              vx::kRegSuccess);
    ASSERT_EQ(store.SetValue(HKEY_CURRENT_USER, "T\\A", "v", REG_SZ, Sz("1")), vx::kRegSuccess);
    ASSERT_EQ(store.SetValue(HKEY_CURRENT_USER, "T\\Sibling", "v", REG_SZ, Sz("1")),
              vx::kRegSuccess);

    // The key path and the value name match in any case, so deleting the same value again reports
    // not found.
    EXPECT_EQ(store.DeleteValue(HKEY_CURRENT_USER, "t\\a", "V"), vx::kRegSuccess);
    EXPECT_EQ(store.DeleteValue(HKEY_CURRENT_USER, "T\\A", "v"), vx::kRegNotFound);
    // DeleteKeyTree removes the key and everything below it but leaves its sibling. A second
    // delete reports not found, and an empty path is refused.
    EXPECT_EQ(store.DeleteKeyTree(HKEY_CURRENT_USER, "T\\A"), vx::kRegSuccess);
    EXPECT_EQ(store.KeyExists(HKEY_CURRENT_USER, "T\\A\\Deep"), vx::kRegNotFound);
    EXPECT_EQ(store.KeyExists(HKEY_CURRENT_USER, "T\\A"), vx::kRegNotFound);
    EXPECT_EQ(store.KeyExists(HKEY_CURRENT_USER, "T\\Sibling"), vx::kRegSuccess);
    EXPECT_EQ(store.DeleteKeyTree(HKEY_CURRENT_USER, "T\\A"), vx::kRegNotFound);
    EXPECT_EQ(store.DeleteKeyTree(HKEY_CURRENT_USER, ""), vx::kRegInvalidParameter);

    // A key created again after the delete starts empty.
    ASSERT_EQ(store.CreateKey(HKEY_CURRENT_USER, "T\\A\\Deep"), vx::kRegSuccess);
    RegValue value;
    EXPECT_EQ(store.GetValue(HKEY_CURRENT_USER, "T\\A\\Deep", "v", value), vx::kRegNotFound);
}

// created tells whether the last key on the path is new. A path that differs only in case reuses
// the existing key, and adding one more level creates a new key. A single name of 256 characters
// is refused.
TEST(RegistryStore, CreateKeyTellsWhetherTheKeyIsNew) {
    const vx::test::TempHome home;
    const RegistryStore store;
    bool created = false;
    ASSERT_EQ(store.CreateKey(HKEY_LOCAL_MACHINE, "A\\B", &created), vx::kRegSuccess);
    EXPECT_TRUE(created);
    ASSERT_EQ(store.CreateKey(HKEY_LOCAL_MACHINE, "a\\b", &created), vx::kRegSuccess);
    EXPECT_FALSE(created);
    ASSERT_EQ(store.CreateKey(HKEY_LOCAL_MACHINE, "A\\b\\C", &created), vx::kRegSuccess);
    EXPECT_TRUE(created);
    EXPECT_EQ(store.CreateKey(HKEY_LOCAL_MACHINE, std::string(256, 'k')), vx::kRegInvalidParameter);
}

TEST(RegistryStore, FollowsVxHomeAndAReplacedFile) {
    // The store is built before any TempHome exists, so it must look up VX_HOME when a call is
    // made, not when it is constructed.
    const RegistryStore store;
    {
        const vx::test::TempHome first;
        ASSERT_EQ(store.SetValue(HKEY_CURRENT_USER, "K", "v", REG_SZ, Sz("first")),
                  vx::kRegSuccess);
        {
            const vx::test::TempHome second;
            // Inside the nested home the key is missing; after the nested home ends, the first
            // file and its value are seen again.
            EXPECT_EQ(store.KeyExists(HKEY_CURRENT_USER, "K"), vx::kRegNotFound);
        }
        RegValue value;
        ASSERT_EQ(store.GetValue(HKEY_CURRENT_USER, "K", "v", value), vx::kRegSuccess);
        EXPECT_EQ(value.data, Sz("first"));

        // Removing the database and its -wal and -shm files while the store is in use makes the
        // key disappear. The next write creates a new registry.db in the same folder.
        for (const char* suffix : {"", "-wal", "-shm"}) {
            std::filesystem::remove(first.path() / (std::string("registry.db") + suffix));
        }
        EXPECT_EQ(store.KeyExists(HKEY_CURRENT_USER, "K"), vx::kRegNotFound);
        EXPECT_EQ(store.SetValue(HKEY_CURRENT_USER, "K", "v", REG_SZ, Sz("again")),
                  vx::kRegSuccess);
        EXPECT_TRUE(std::filesystem::exists(first.path() / "registry.db"));
    }
}

// A file that is not a store of ours: reads fail as missing, writes fail, nothing changes.
TEST(RegistryStore, UnreadableFilesNeverBreakTheCaller) {
    const struct {
        const char* what;
        std::string bytes;
    } files[] = {
        {"garbage", std::string(5000, '\x5A')},
        {"truncated header", "SQLite format 3"},
    };
    for (const auto& f : files) {
        const vx::test::TempHome home;
        // The file holds either non-database bytes or just the SQLite header text with nothing
        // after it.
        vx::test::WriteFileBytes(home.path() / "registry.db", f.bytes);
        const RegistryStore store;
        RegValue value;
        // Reads and writes both give kRegBadDatabase, Problem() names the file, and the file keeps
        // its bytes, so the store never overwrites a file it cannot read.
        EXPECT_EQ(store.GetValue(HKEY_LOCAL_MACHINE, "A", "v", value), vx::kRegBadDatabase)
            << f.what;
        EXPECT_EQ(store.SetValue(HKEY_LOCAL_MACHINE, "A", "v", REG_SZ, Sz("x")),
                  vx::kRegBadDatabase)
            << f.what;
        EXPECT_NE(store.Problem().find("registry.db"), std::string::npos) << f.what;
        EXPECT_EQ(vx::test::ReadFileBytes(home.path() / "registry.db"), f.bytes) << f.what;
    }
    {
        const vx::test::TempHome home;
        // With a directory where the file should be, reads give bad database and writes fail with
        // some status other than success.
        std::filesystem::create_directory(home.path() / "registry.db");
        const RegistryStore store;
        EXPECT_EQ(store.KeyExists(HKEY_LOCAL_MACHINE, "A"), vx::kRegBadDatabase);
        EXPECT_NE(store.SetValue(HKEY_LOCAL_MACHINE, "A", "v", REG_SZ, Sz("x")), vx::kRegSuccess);
    }
}

TEST(RegistryStore, FolderThatCannotBeWrittenGivesAnEmptyReadOnlyStore) {
    const vx::test::TempHome home; // restores VX_HOME afterwards
    // A new folder cannot be created under /proc, so reads behave as on an empty store, writes
    // give kRegAccessDenied, and Problem() holds a reason.
    setenv("VX_HOME", "/proc/self/no-such-folder", 1);
    const RegistryStore store;
    EXPECT_EQ(store.KeyExists(HKEY_LOCAL_MACHINE, "A"), vx::kRegNotFound);
    EXPECT_EQ(store.SetValue(HKEY_LOCAL_MACHINE, "A", "v", REG_SZ, Sz("x")), vx::kRegAccessDenied);
    EXPECT_FALSE(store.Problem().empty());
}

TEST(RegistryStore, ReadOnlyFolderKeepsTheStoreReadable) {
    // Root ignores permission bits, so this test could not make the folder read-only.
    if (geteuid() == 0) {
        GTEST_SKIP() << "permissions do not bind root";
    }
    const vx::test::TempHome home;
    const RegistryStore store;
    ASSERT_EQ(store.SetValue(HKEY_LOCAL_MACHINE, "A", "v", REG_SZ, Sz("kept")), vx::kRegSuccess);
    // Another thread's connection closes, as a later process would start afresh.
    std::thread([&] {
        // The folder and the file both lose write permission, so the file can be opened only for
        // reading: the value stays readable while the write is denied.
        std::filesystem::permissions(home.path(), std::filesystem::perms::owner_read |
                                                      std::filesystem::perms::owner_exec);
        std::filesystem::permissions(home.path() / "registry.db",
                                     std::filesystem::perms::owner_read);
        RegValue value;
        EXPECT_EQ(store.GetValue(HKEY_LOCAL_MACHINE, "A", "v", value), vx::kRegSuccess);
        EXPECT_EQ(value.data, Sz("kept"));
        EXPECT_EQ(store.SetValue(HKEY_LOCAL_MACHINE, "A", "v", REG_SZ, Sz("new")),
                  vx::kRegAccessDenied);
        // Write permission is given back before the thread ends, since entries in a folder without
        // write permission cannot be removed.
        std::filesystem::permissions(home.path(), std::filesystem::perms::owner_all);
        std::filesystem::permissions(home.path() / "registry.db",
                                     std::filesystem::perms::owner_read |
                                         std::filesystem::perms::owner_write);
    }).join();
}

// Four threads share one store object. Each writes 100 values of its own plus one shared value,
// and none of these writes may fail. The key ends with 4 × 100 + 1 = 401 values, because every
// thread overwrites the same "shared" value.
TEST(RegistryStore, ThreadsWriteAtOnce) {
    const vx::test::TempHome home;
    const RegistryStore store;
    constexpr int kThreads = 4;
    constexpr int kWrites = 100;
    std::vector<std::thread> threads;
    // Each thread counts failures only in its own slot, so the vector needs no lock.
    std::vector<int> failures(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kWrites; ++i) {
                const std::string name = "t" + std::to_string(t) + "_" + std::to_string(i);
                if (store.SetValue(HKEY_CURRENT_USER, "Race", name, REG_DWORD, Dword(i)) !=
                        vx::kRegSuccess ||
                    store.SetValue(HKEY_CURRENT_USER, "Race", "shared", REG_DWORD, Dword(t)) !=
                        vx::kRegSuccess) {
                    ++failures[t];
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures, std::vector<int>(kThreads, 0));
    std::vector<RegValue> values;
    ASSERT_EQ(store.ListValues(HKEY_CURRENT_USER, "Race", values), vx::kRegSuccess);
    EXPECT_EQ(values.size(), static_cast<std::size_t>(kThreads * kWrites + 1));
}

// SplitKeyPath accepts full and short hive names in any case. A bare hive, or a hive with a
// trailing backslash, gives an empty path. It returns false for other hives and for empty input,
// and hive and path are not checked in that case.
TEST(RegistryStore, SplitsFullKeyPaths) {
    const struct {
        std::string full;
        bool ok;
        HKEY hive;
        std::string path;
    } cases[] = {
        {"HKEY_LOCAL_MACHINE\\SOFTWARE\\X", true, HKEY_LOCAL_MACHINE, "SOFTWARE\\X"},
        {"hklm\\a", true, HKEY_LOCAL_MACHINE, "a"},
        {"HKCU", true, HKEY_CURRENT_USER, ""},
        {"HKEY_CURRENT_USER\\", true, HKEY_CURRENT_USER, ""},
        {"HKEY_CLASSES_ROOT\\x", false, 0, ""},
        {"", false, 0, ""},
    };
    for (const auto& c : cases) {
        HKEY hive = 0;
        std::string path;
        ASSERT_EQ(vx::SplitKeyPath(c.full, hive, path), c.ok) << c.full;
        if (c.ok) {
            EXPECT_EQ(hive, c.hive) << c.full;
            EXPECT_EQ(path, c.path) << c.full;
        }
    }
}

} // namespace
