// Where code run through the embedding interface finds the modules it IMPORTs: the
// built-in module EBM (any letter case), else a file named after the module in the
// working directory or its "modules" folder.
#pragma once

#include <string>
#include <utility>

namespace zvb::embed {

// (text, path) of the module; two empty texts when none is found. Tries EBM, then
// NAME.zvb, name.zvb, modules/NAME.zvb and modules/name.zvb (upper- and lower-case
// copies of the name), each relative to the working directory.
std::pair<std::string, std::string> resolve_embed_module(const std::string& name);

}  // namespace zvb::embed
