// Host facts from gethostname, getifaddrs and /proc/stat.
#include "platform/host_info.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace zvb {

namespace {

// The load is measured between two readings of the processor counters this far
// apart: long enough for the counters (in 10 ms ticks) to move, short enough to
// block a program only briefly.
constexpr auto kLoadInterval = std::chrono::milliseconds(100);

struct CpuTimes {
    unsigned long long busy = 0, total = 0;
};

bool read_cpu_times(CpuTimes& out) {
    FILE* f = std::fopen("/proc/stat", "r");
    if (!f) return false;
    unsigned long long v[8] = {};
    int n = std::fscanf(f, "cpu %llu %llu %llu %llu %llu %llu %llu %llu", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5],
                        &v[6], &v[7]);
    std::fclose(f);
    if (n < 4) return false;
    out.total = 0;
    for (unsigned long long x : v) out.total += x;
    out.busy = out.total - v[3] - v[4];  // idle and waiting for input or output
    return true;
}

}  // namespace

std::string host_name() {
    char buf[256] = {};
    if (gethostname(buf, sizeof buf - 1) != 0) return "";
    return buf;
}

std::string host_ipv4_address() {
    std::string result = "127.0.0.1";
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return result;
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
        if (!(a->ifa_flags & IFF_UP) || (a->ifa_flags & IFF_LOOPBACK)) continue;
        const in_addr& addr = reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr;
        uint32_t host_order = ntohl(addr.s_addr);
        if (host_order == 0x7F000001u || (host_order >> 16) == 0xA9FEu) continue;
        char text[INET_ADDRSTRLEN] = {};
        if (!inet_ntop(AF_INET, &addr, text, sizeof text)) continue;
        result = text;
        break;
    }
    freeifaddrs(list);
    return result;
}

double processor_load() {
    CpuTimes first, second;
    if (!read_cpu_times(first)) return 0.0;
    std::this_thread::sleep_for(kLoadInterval);
    if (!read_cpu_times(second) || second.total <= first.total) return 0.0;
    double busy = static_cast<double>(second.busy - first.busy);
    return 100.0 * busy / static_cast<double>(second.total - first.total);
}

}  // namespace zvb
