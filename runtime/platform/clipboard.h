// The clipboard's text.
#pragma once

#include <string>

namespace zvb {

// Puts the text on the clipboard, cut at its first NUL.
void clipboard_set_text(const std::string& text);
// The clipboard's text, or "" when it holds none.
std::string clipboard_get_text();

}  // namespace zvb
