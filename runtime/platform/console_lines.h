// Line reads from standard input (INPUT).
#pragma once

#include <string>

namespace zvb {

// Reads one line from standard input, without its newline and without a CR before
// it (lines typed on other systems end in CR LF). Standard output is flushed first
// so that a prompt shows, and the console keyboard is put back into line mode.
// Returns false at end of input with nothing read (`line` is then empty).
bool console_read_line(std::string& line);

}  // namespace zvb
