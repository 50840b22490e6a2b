// Line reads from standard input through the C stream (shared with other stdio use).
#include "platform/console_lines.h"

#include <cstdio>

#include "platform/console_keys.h"

namespace zvb {

bool console_read_line(std::string& line) {
    line.clear();
    std::fflush(stdout);
    console_keys().restore_line_mode();
    int c;
    bool any = false;
    while ((c = std::getc(stdin)) != EOF) {
        any = true;
        if (c == '\n') break;
        line.push_back(static_cast<char>(c));
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (c == EOF) std::clearerr(stdin);
    return any;
}

}  // namespace zvb
