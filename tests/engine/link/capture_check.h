#pragma once

#include <string>

namespace vx::test {

// Decodes a capture of the link with tshark (FCS-16, IPv4, UDP and ICMP checksums validated)
// and fails the test on a malformed or bad-checksum frame, or when fewer than `atLeast`
// frames were captured.
void ExpectCleanCapture(const std::string& pcap, int atLeast);

} // namespace vx::test
