/*
 * Tests the module list. Covers reading one project description's tags into an entry, expanding
 * environment variables in stored folder paths, gathering entries from the registry and from
 * project folders into one ordered, capped list, and listing serial devices from a device tree and
 * a sysfs tree. Gathering tests write registry contents as a .reg file and apply them with the
 * vxreg tool beside the test binary, so the code under test reads a real store. Each fixture gets
 * fresh home and work folders.
 */
#include "editor/operations/module_list.h"
#include "editor/operations/serial_devices.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_home.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace vx::test {
namespace {

namespace fs = std::filesystem;

// Wraps the tags in a minimal XML description with root element VXC.
std::string Description(const std::string& tags) {
    return "<?xml version=\"1.0\"?>\n<VXC>\n" + tags + "\n</VXC>\n";
}

// An entry is listed only with VX_PROGRAM 1 and a VX_TYP. A VIRTUAL_IP replaces VX_IP unless it is
// 0.0.0.0.
TEST(Description, TagRules) {
    struct Case {
        const char* tags;
        bool listed;
        const char* type;
        const char* name;
        const char* ip;
        const char* password;
    };
    // "tajne" is dGFqbmU= in Base64.
    const Case cases[] = {
        {"<VX_PROGRAM>1</VX_PROGRAM><VX_TYP>VX100</VX_TYP><MOD_NAME>Pompa</MOD_NAME>"
         "<VX_IP>10.0.0.5</VX_IP><CONF_PSW>dGFqbmU=</CONF_PSW>",
         true, "VX100", "Pompa", "10.0.0.5", "tajne"},
        {"<VX_PROGRAM>0</VX_PROGRAM><VX_TYP>VX100</VX_TYP>", false, "", "", "", ""},
        {"<VX_TYP>VX100</VX_TYP>", false, "", "", "", ""},
        {"<VX_PROGRAM>1</VX_PROGRAM><MOD_NAME>x</MOD_NAME>", false, "", "", "", ""},
        {"<VX_PROGRAM>1</VX_PROGRAM><VX_TYP>VX2</VX_TYP>", true, "VX2", "", "", ""},
        {"<VX_PROGRAM>1</VX_PROGRAM><VX_TYP>VX2</VX_TYP><VIRTUAL_IP>0.0.0.0</VIRTUAL_IP>"
         "<VX_IP>10.1.1.1</VX_IP>",
         true, "VX2", "", "10.1.1.1", ""},
        {"<VX_PROGRAM>1</VX_PROGRAM><VX_TYP>VX2</VX_TYP><VIRTUAL_IP>10.9.9.9</VIRTUAL_IP>"
         "<VX_IP>10.1.1.1</VX_IP>",
         true, "VX2", "", "10.9.9.9", ""},
        // A tag with attributes; only the first occurrence counts; order does not matter.
        {"<MOD_NAME>A</MOD_NAME><VX_TYP kind=\"x\">VX3</VX_TYP><VX_PROGRAM>1</VX_PROGRAM>"
         "<MOD_NAME>B</MOD_NAME>",
         true, "VX3", "A", "", ""},
        // Blanks around the password and a missing "=" decode the same; a foreign
        // character makes it empty.
        {"<VX_PROGRAM>1</VX_PROGRAM><VX_TYP>T</VX_TYP><CONF_PSW>  dGFqbmU=\r\n</CONF_PSW>", true,
         "T", "", "", "tajne"},
        {"<VX_PROGRAM>1</VX_PROGRAM><VX_TYP>T</VX_TYP><CONF_PSW>dGFqbmU</CONF_PSW>", true, "T", "",
         "", "tajne"},
        {"<VX_PROGRAM>1</VX_PROGRAM><VX_TYP>T</VX_TYP><CONF_PSW>dGF*bmU=</CONF_PSW>", true, "T", "",
         "", ""},
    };
    // SCOPED_TRACE puts the case's tags into any failure message; fields are checked only when an
    // entry exists.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tags);
        const std::optional<ModuleEntry> entry = ReadDescription(Description(c.tags));
        ASSERT_EQ(entry.has_value(), c.listed);
        if (entry) {
            EXPECT_EQ(entry->type, c.type);
            EXPECT_EQ(entry->name, c.name);
            EXPECT_EQ(entry->ip, c.ip);
            EXPECT_EQ(entry->password, c.password);
        }
    }
}

// All three forms, %NAME%, $NAME and ${NAME}, are expanded; the braces end the name, so the "x"
// after them stays. Unknown variables are left exactly as written, not replaced by empty text.
TEST(Description, VariablesInFolders) {
    setenv("VX_TEST_ROOT", "/srv/vx", 1);
    EXPECT_EQ(ExpandVariables("%VX_TEST_ROOT%\\a"), "/srv/vx\\a");
    EXPECT_EQ(ExpandVariables("$VX_TEST_ROOT/a"), "/srv/vx/a");
    EXPECT_EQ(ExpandVariables("${VX_TEST_ROOT}x"), "/srv/vxx");
    EXPECT_EQ(ExpandVariables("%NO_SUCH_VX_VAR%/$NO_SUCH_VX_VAR"),
              "%NO_SUCH_VX_VAR%/$NO_SUCH_VX_VAR");
}

class Gathering : public ::testing::Test {
protected:
    // VX_PROGRAM 1 makes each written description listable; the parent folder is created first.
    void Describe(const fs::path& file, const std::string& type, const std::string& name) {
        fs::create_directories(file.parent_path());
        WriteFileBytes(file, Description("<VX_PROGRAM>1</VX_PROGRAM><VX_TYP>" + type +
                                         "</VX_TYP><MOD_NAME>" + name + "</MOD_NAME>"));
    }
    // Applies a registry file with the real vxreg.
    void Import(const std::string& text) {
        // The registry file header is prepended, and the tool is found next to the running test
        // binary via /proc/self/exe. A non-zero exit fails the test and prints the tool's output.
        WriteFileBytes(work.path() / "in.reg",
                       "Windows Registry Editor Version 5.00\r\n\r\n" + text);
        const ToolResult run =
            RunTool((fs::read_symlink("/proc/self/exe").parent_path() / "vxreg").string(),
                    {"import", (work.path() / "in.reg").string()});
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    }
    // Names in list order, so a single comparison checks both content and order.
    std::vector<std::string> Names(const std::vector<ModuleEntry>& modules) {
        std::vector<std::string> names;
        for (const ModuleEntry& module : modules) {
            names.push_back(module.name);
        }
        return names;
    }

    TempHome home;
    TempDir work;
};

// The register first (restricted by VX.ini, entries without a name left out), then the
// project folders: subfolders before files, each folder once by the comparison rules.
TEST_F(Gathering, RegisterThenFoldersInOrder) {
    // Registry entries 1 and 3 are VX100 and entry 2 is VX200; entry 3 has an empty name and is
    // left out. VX.ini allows VX100 and VX300, so entry 2 drops. The 4.0 folder names the same
    // path as 2.0 in upper case and must be counted only once.
    const fs::path projects = work.path() / "Projekty";
    Describe(projects / "b.VXc", "VX1", "plik");
    Describe(projects / "sub" / "a.VXc", "VX1", "podfolder");
    Describe(work.path() / "Dwa" / "Proj" / "c.VXc", "VX1", "dwa");
    setenv("VX_TEST_WORK", work.path().c_str(), 1);
    const std::string upper = fs::path(work.path()).string();
    Import("[HKEY_LOCAL_MACHINE\\Software\\Korvant\\VXConfig\\VX\\1]\r\n"
           "\"PLIK\"=\"VX100.cfg\"\r\n\"MOD_NAME\"=\"Kocioł\"\r\n\"IP_NUM\"=\"10.0.0.1\"\r\n"
           "\"CONF_PSW_OLD\"=\"haslo\"\r\n\r\n"
           "[HKEY_LOCAL_MACHINE\\Software\\Korvant\\VXConfig\\VX\\2]\r\n"
           "\"PLIK\"=\"VX200.cfg\"\r\n\"MOD_NAME\"=\"Inny\"\r\n\r\n"
           "[HKEY_LOCAL_MACHINE\\Software\\Korvant\\VXConfig\\VX\\3]\r\n"
           "\"PLIK\"=\"VX100.cfg\"\r\n\"MOD_NAME\"=\"\"\r\n\r\n"
           "[HKEY_CURRENT_USER\\Software\\Tarvelon\\VXM\\Folders]\r\n"
           "\"ProjectDir\"=\"%VX_TEST_WORK%/Projekty\"\r\n\r\n"
           "[HKEY_CURRENT_USER\\Software\\Tarvelon\\VXM\\2.0\\Folders]\r\n"
           "\"RootDataDir\"=\"$VX_TEST_WORK/Dwa\"\r\n\"ProjectDir\"=\"Proj\"\r\n\r\n"
           "[HKEY_CURRENT_USER\\Software\\Tarvelon\\VXM\\4.0\\Folders]\r\n"
           "\"RootDataDir\"=\"$VX_TEST_WORK/DWA\"\r\n\"ProjectDir\"=\"PROJ\"\r\n");
    WriteFileBytes(work.path() / "VX.ini", "[Const]\r\nProg=VX100 VX300\r\n");

    const std::vector<ModuleEntry> modules = GatherModules(work.path());
    EXPECT_EQ(Names(modules), (std::vector<std::string>{"Kocioł", "podfolder", "plik", "dwa"}));
    ASSERT_FALSE(modules.empty());
    EXPECT_EQ(modules[0].type, "VX100");
    EXPECT_EQ(modules[0].ip, "10.0.0.1");
    EXPECT_EQ(modules[0].password, "haslo");
    EXPECT_EQ(modules[0].key, "Software\\Korvant\\VXConfig\\VX\\1");

    // Without the restriction the other type appears too.
    fs::remove(work.path() / "VX.ini");
    // Without VX.ini, entry 2 ("Inny") joins the four names above, making 5.
    EXPECT_EQ(GatherModules(work.path()).size(), 5u);
}

// A store migrated from the old platform names drive paths: nothing is found, nothing fails.
TEST_F(Gathering, WindowsPathsFindNothing) {
    Import("[HKEY_CURRENT_USER\\Software\\Tarvelon\\VXM\\Folders]\r\n"
           "\"ProjectDir\"=\"C:\\\\Dane\\\\VXM\"\r\n\r\n"
           "[HKEY_CURRENT_USER\\Software\\Tarvelon\\VXM\\2.0\\Folders]\r\n"
           "\"RootDataDir\"=\"D:\\\\\"\r\n\"ProjectDir\"=\"Projekty\"\r\n");
    EXPECT_TRUE(GatherModules(work.path()).empty());
}

TEST_F(Gathering, ListHoldsAtMost254) {
    const fs::path projects = work.path() / "p";
    // 260 listable descriptions in one folder, more than the list can hold, so it is cut at
    // kModuleListMax.
    for (int i = 0; i < 260; ++i) {
        Describe(projects / ("m" + std::to_string(i) + ".VXc"), "T", std::to_string(i));
    }
    Import("[HKEY_CURRENT_USER\\Software\\Tarvelon\\VXM\\Folders]\r\n\"ProjectDir\"=\"" +
           projects.string() + "\"\r\n");
    EXPECT_EQ(GatherModules(work.path()).size(), kModuleListMax);
}

TEST(SerialDevices, ListsUsbAndLinksWithDescriptions) {
    TempDir root;
    const fs::path dev = root.path() / "dev";
    const fs::path sys = root.path() / "sys";
    fs::create_directories(dev / "serial" / "by-id");
    // Four plain files stand for devices, and a by-id symlink points to ttyUSB0. In the fake
    // sysfs, ttyUSB0's device link leads to interface 1-1:1.0, whose parent folder holds the
    // product and manufacturer strings.
    for (const char* name : {"ttyUSB0", "ttyACM1", "ttyS0", "null"}) {
        WriteFileBytes(dev / name, "");
    }
    fs::create_symlink("../../ttyUSB0", dev / "serial" / "by-id" / "usb-FTDI_Cable-if00");
    // sysfs: the tty's device sits in an interface below the USB device with its strings.
    const fs::path usb = sys / "devices" / "usb1" / "1-1";
    fs::create_directories(usb / "1-1:1.0");
    WriteFileBytes(usb / "product", "USB Serial\n");
    WriteFileBytes(usb / "manufacturer", "FTDI\n");
    fs::create_directories(sys / "class" / "ttyUSB0");
    fs::create_directory_symlink(usb / "1-1:1.0", sys / "class" / "ttyUSB0" / "device");

    const std::vector<SerialDevice> devices = ListSerialDevices(dev, sys / "class");
    // ttyS0 and null are not listed. ttyACM1 and ttyUSB0 come sorted by path, then the by-id link.
    // A description is the manufacturer and product with newlines dropped, joined by a space. The
    // link takes its target's description, and ttyACM1 has no sysfs entry, so its description is
    // empty.
    ASSERT_EQ(devices.size(), 3u);
    EXPECT_EQ(devices[0].path, (dev / "ttyACM1").string());
    EXPECT_EQ(devices[0].description, "");
    EXPECT_EQ(devices[1].path, (dev / "ttyUSB0").string());
    EXPECT_EQ(devices[1].description, "FTDI USB Serial");
    EXPECT_EQ(devices[2].path, (dev / "serial" / "by-id" / "usb-FTDI_Cable-if00").string());
    EXPECT_EQ(devices[2].description, "FTDI USB Serial");
}

} // namespace
} // namespace vx::test
