// Fuzz target of the XML reader: any bytes give a tree, every lookup on every node
// answers, and nothing crashes, hangs or trips a sanitizer.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "game2d/xml_reader.h"

namespace {

size_t visit(const zvb::XmlNode& n) {
    size_t seen = 1;
    (void)n.attr_int("width", 0);
    (void)n.attr_uint("gid", 0);
    (void)n.attr_float("x", 0);
    (void)n.attr_string("name", "");
    for (const auto& [k, v] : n.attributes) {
        (void)n.attr_int(k, 0);
        (void)n.attr_float(k, 0);
    }
    for (const zvb::XmlNode& c : n.children) seen += visit(c);
    return seen;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    visit(zvb::parse_xml_document(text));
    (void)zvb::decode_xml_entities(text);
    return 0;
}
