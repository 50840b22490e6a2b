// Fuzz target of the XML reader: any bytes give a tree or are refused (the root then
// alone), trees nest no deeper than the reader's bound, every lookup on every node
// answers, and nothing crashes, hangs or trips a sanitizer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "game2d/xml_reader.h"

namespace {

size_t visit(const zvb::XmlNode& n, int depth) {
    if (depth > zvb::kMaxXmlDepth) std::abort();
    size_t seen = 1;
    (void)n.attr_int("width", 0);
    (void)n.attr_uint("gid", 0);
    (void)n.attr_float("x", 0);
    (void)n.attr_string("name", "");
    for (const auto& [k, v] : n.attributes) {
        (void)n.attr_int(k, 0);
        (void)n.attr_float(k, 0);
    }
    for (const zvb::XmlNode& c : n.children) seen += visit(c, depth + 1);
    return seen;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string refused;
    const zvb::XmlNode root = zvb::parse_xml_document(text, &refused);
    if (!refused.empty() && !root.children.empty()) std::abort();
    visit(root, 0);
    (void)zvb::decode_xml_entities(text);
    return 0;
}
