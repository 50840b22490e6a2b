// Facts about the host: its name, an address, the processor load.
#pragma once

#include <string>

namespace zvb {

// The host's name, or "" when the system does not give it.
std::string host_name();
// The first IPv4 address of an interface that is up and is no loopback, skipping
// 127.0.0.1 and link-local addresses (169.254.0.0/16); "127.0.0.1" when there is none.
std::string host_ipv4_address();
// The share of processor time spent busy, in percent, over a short interval; 0.0
// when it cannot be measured.
double processor_load();

}  // namespace zvb
