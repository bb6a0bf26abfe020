/*
 * Checks a packet capture by running tshark over it twice. InPath finds the tool on PATH. The
 * first run prints one frame number per line, so counting newlines counts frames. The second run
 * adds a display filter that keeps only frames flagged as malformed, as errors, or with a failed
 * FCS or checksum, so empty output means every frame passed.
 */
#include "capture_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>
#include <vector>

#include "tests/support/run_tool.h"

namespace vx::test {

namespace {

std::string InPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    // With PATH unset, the search falls back to two standard folders.
    const std::string folders = path != nullptr ? path : "/usr/bin:/bin";
    // The bound is <= so the entry after the last colon is tried too. Past the last colon find
    // gives npos, which min clamps to the end: "/a:/b" tries "/a", then "/b".
    for (size_t at = 0; at <= folders.size();) {
        const size_t end = std::min(folders.find(':', at), folders.size());
        const std::filesystem::path candidate =
            std::filesystem::path(folders.substr(at, end - at)) / program;
        if (access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        at = end + 1;
    }
    // Empty when no folder holds an executable of that name, which the caller asserts against.
    return {};
}

} // namespace

void ExpectCleanCapture(const std::string& pcap, int atLeast) {
    const std::string tshark = InPath("tshark");
    // An ASSERT in a void helper returns from it at once, so neither tshark run happens when the
    // tool is missing.
    ASSERT_FALSE(tshark.empty()) << "tshark is needed (scripts/setup installs it)";
    const std::vector<std::string> common{"-r", pcap,
                                          "-o", "ppp.fcs_type:16-Bit",
                                          "-o", "ip.check_checksum:TRUE",
                                          "-o", "udp.check_checksum:TRUE",
                                          "-T", "fields",
                                          "-e", "frame.number"};
    const ToolResult all = RunTool(tshark, common);
    ASSERT_EQ(all.exitCode, 0) << all.err;
    EXPECT_GE(std::count(all.out.begin(), all.out.end(), '\n'), atLeast);
    std::vector<std::string> args = common;
    args.insert(args.end(), {"-Y", "_ws.malformed || _ws.expert.severity >= error || "
                                   "ppp.fcs.status == 0 || ip.checksum.status == 0 || "
                                   "udp.checksum.status == 0 || icmp.checksum.status == 0"});
    const ToolResult bad = RunTool(tshark, args);
    ASSERT_EQ(bad.exitCode, 0) << bad.err;
    EXPECT_EQ(bad.out, "") << "frames of " << pcap << " failing the check";
}

} // namespace vx::test
