// The default module resolver: finds the text of an IMPORTed module among files named
// after the module, relative to the program base directory and the working directory.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "engine/program_base_dir.h"

namespace zvb {

// The default ModuleResolver (see parser.h): resolve_module_in(program_base_dir, name).
std::pair<std::string, std::string> resolve_module(const std::string& name);

// Tries, in order, with B the base directory, N the name as given (upper case from
// IMPORT) and L the name lower-cased: B/N.zvb, B/L.zvb, N.zvb, L.zvb, B/modules/N.zvb,
// B/modules/L.zvb. The first file that opens gives (its text with CR LF read as LF,
// that path); none gives two empty texts. Directories are skipped; a candidate that
// read_source_file refuses ends the search with its error.
std::pair<std::string, std::string> resolve_module_in(std::string_view base_dir, const std::string& name);

// Reads a source file in text mode (CR LF read as LF, every other byte kept), the one
// road of every source file the runtime reads (IMPORTed modules, the files a host
// loads and reloads). False when there is nothing to read there: no such file, a
// directory, or a file that cannot be opened. A file no program text can come from is
// refused at once with std::runtime_error "cannot read 'PATH': " and why: not a
// regular file (a FIFO, whose open would wait for a writer; a device such as
// /dev/zero, which never ends), or larger than kMaxSourceFileBytes.
bool read_source_file(const std::string& path, std::string& text);

}  // namespace zvb
