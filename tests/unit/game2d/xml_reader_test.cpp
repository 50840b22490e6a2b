// The XML reader: snippets to tree dumps (comments, declarations, empty-element tags,
// entities and character references, CDATA, text joining), the malformed texts it
// refuses, the attribute number readers, and its bounds.
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <new>
#include <string>

#include "game2d/xml_reader.h"

// The heap this thread holds through operator new while a measure runs, and its peak,
// counted in whole blocks with the allocator's header. Every form of operator new and
// delete but the aligned ones (left alone, in pairs) is replaced for this test
// executable, so that what one allocates the other frees; outside a measure they only
// allocate and free.
namespace {
// Only allocations made on this thread while the flag is set are counted, so work on other threads
// does not enter a measure.
thread_local bool g_measuring = false;
thread_local int64_t g_heap = 0, g_peak = 0;
// A fixed 16 bytes is charged per block on top of its usable size. Many small blocks therefore
// cost more than their payload: a 1-byte request counts as its usable size plus 16.
constexpr int64_t kBlockHeader = 16;

void* allocate(size_t n) noexcept {
    // The standard requires operator new(0) to return a distinct non-null pointer, so a zero-byte
    // request asks malloc for 1 byte and gets a real block.
    void* p = std::malloc(n ? n : 1);
    if (p && g_measuring) {
        // The usable size is read from the pointer rather than taken from the request. This lets
        // release subtract exactly what was added without knowing the requested size.
        g_heap += static_cast<int64_t>(malloc_usable_size(p)) + kBlockHeader;
        g_peak = std::max(g_peak, g_heap);
    }
    return p;
}
void release(void* p) noexcept {
    // The same amount is subtracted as was added. A block allocated before a measure and freed
    // during it would push g_heap below zero, so the test keeps such frees out of the measured
    // region.
    if (p && g_measuring) g_heap -= static_cast<int64_t>(malloc_usable_size(p)) + kBlockHeader;
    std::free(p);
}
void* allocate_or_throw(size_t n) {
    void* p = allocate(n);
    // The throwing forms report failure with std::bad_alloc. The nothrow forms pass the null
    // pointer from allocate straight through.
    if (!p) throw std::bad_alloc();
    return p;
}
}  // namespace

void* operator new(size_t n) { return allocate_or_throw(n); }
void* operator new[](size_t n) { return allocate_or_throw(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept { return allocate(n); }
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return allocate(n); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
// The sized forms ignore the size, because release works the amount out from the pointer alone.
void operator delete(void* p, size_t) noexcept { release(p); }
void operator delete[](void* p, size_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }

namespace zvb {
namespace {

// The result is reserved once, so building inputs of several megabytes does not reallocate again
// and again. These inputs are built outside any measure.
std::string repeat(const std::string& piece, size_t n) {
    std::string s;
    s.reserve(piece.size() * n);
    for (size_t i = 0; i < n; ++i) s += piece;
    return s;
}

// name[k=v,...]{children}"text"
std::string dump(const XmlNode& n) {
    // For example, <a x="1">hi</a> dumps as a[x=1]"hi". Children are dumped recursively, separated
    // by spaces, inside braces.
    std::string s = n.name;
    if (!n.attributes.empty()) {
        s += "[";
        for (size_t i = 0; i < n.attributes.size(); ++i)
            s += (i ? "," : "") + n.attributes[i].first + "=" + n.attributes[i].second;
        s += "]";
    }
    if (!n.children.empty()) {
        s += "{";
        for (size_t i = 0; i < n.children.size(); ++i) s += (i ? " " : "") + dump(n.children[i]);
        s += "}";
    }
    // Quotes appear only for non-empty text, so an element whose text is empty shows no quotes at
    // all.
    if (!n.text.empty()) s += "\"" + n.text + "\"";
    return s;
}

TEST(XmlReader, SnippetsToTrees) {
    const struct {
        const char* xml;
        const char* tree;
    } cases[] = {
        {"<?xml version=\"1.0\"?>\n<map/>", "__root__{map}"},
        {"\xEF\xBB\xBF<map/>", "__root__{map}"},  // a byte order mark
        {"<!DOCTYPE map SYSTEM \"http://mapeditor.org/dtd/1.0/map.dtd\">\n<map/>", "__root__{map}"},
        {"<!DOCTYPE m [<!ENTITY e \"a>b\">]><map/>", "__root__{map}"},
        {"<!DOCTYPE m [\n<!-- it's [here] > -->\n]\n><map/>", "__root__{map}"},
        {"<a/><b/> stray <c></c>", "__root__{a b c}"},
        {"<a x=\"1\" y='2'>hi</a>", "__root__{a[x=1,y=2]\"hi\"}"},
        {"<a  x = \"1\" ></a >", "__root__{a[x=1]}"},
        {"<a v=\"x>y/z\" w='say \"hi\"'/>", "__root__{a[v=x>y/z,w=say \"hi\"]}"},
        {"<a k='1' k='2'/>", "__root__{a[k=1,k=2]}"},
        {"<a v='&amp;lt; &lt; &#65;&#x42;&#xe9; &#0; &#xD800; &#65 &zz;'/>",
         "__root__{a[v=&lt; < AB\xC3\xA9 &#0; &#xD800; &#65 &zz;]}"},
        {"<a> one <b/> two </a>", "__root__{a{b}\"one two\"}"},
        {"<a>x<b/>y</a>", "__root__{a{b}\"xy\"}"},
        {"<a>&amp; &#233;\n line 2 </a>", "__root__{a\"& \xC3\xA9\n line 2\"}"},
        {"<a><!-- <b/> --><?pi <c/>?><c/></a>", "__root__{a{c}}"},
        {"<a><![CDATA[<x> &amp;]]></a>", "__root__{a\"<x> &amp;\"}"},
        {"", "__root__"},
    };
    // Every case must both produce its tree and leave the reason empty. An empty reason is how the
    // reader reports success.
    for (const auto& c : cases) {
        std::string why;
        EXPECT_EQ(dump(parse_xml_document(c.xml, &why)), c.tree) << c.xml;
        EXPECT_EQ(why, "") << c.xml;
    }
}

// A text that is not well formed is refused whole, with what was wrong and its line:
// a damaged or cut file never reads as a smaller one.
TEST(XmlReader, MalformedTextsAreRefused) {
    const struct {
        const char* xml;
        const char* refused;
    } cases[] = {
        {"<a></b>c</a>", "end tag </b> where </a> was expected, line 1"},
        {"<a></ab>", "end tag </ab> where </a> was expected, line 1"},
        {"<map>\n <layer>\n</map>", "end tag </map> where </layer> was expected, line 3"},
        {"</a>", "end tag </a> with no element open, line 1"},
        {"<a></a", "the end tag </a> has no '>', line 1"},
        {"<a><b>unterminated", "the text ends before the end tag </b>, line 1"},
        {"<map>\n<layer name=\"g\"><data encoding=\"csv\">1,2,", "the text ends before the end tag </data>, line 2"},
        {"<map width=\"4\"", "the text ends inside the tag <map>, line 1"},
        {"<map\n width=", "the text ends inside the tag <map>, line 1"},
        {"<a v='open", "the text ends inside the value of attribute 'v', line 1"},
        {"<a b=2/>", "attribute 'b' of <a> has no quoted value, line 1"},
        {"<a b/>", "attribute 'b' of <a> has no value, line 1"},
        {"<a = b='1'/>", "'=' without an attribute name in the tag <a>, line 1"},
        {"<a / >", "'/' without '>' in the tag <a>, line 1"},
        {"<a <!-- c --> x='1'/>", "attribute '<!--' of <a> has no value, line 1"},
        {"<>", "a tag without a name, line 1"},
        {"<!-- open", "the text ends inside a comment, line 1"},
        {"<a>\n<!-- open</a>", "the text ends inside a comment, line 2"},
        {"<?xml open", "the text ends inside a processing instruction, line 1"},
        {"<!DOCTYPE [", "the text ends inside a declaration, line 1"},
        {"<a><![CDATA[x</a>", "the text ends inside a CDATA section, line 1"},
        {"<a><!DOCTYPE x></a>", "a declaration inside <a>, line 1"},
    };
    for (const auto& c : cases) {
        std::string why;
        // On refusal the root is still returned, but with no children, whatever part of the text
        // came before the fault.
        const XmlNode root = parse_xml_document(c.xml, &why);
        EXPECT_EQ(why, c.refused) << c.xml;
        EXPECT_TRUE(root.children.empty()) << c.xml;
    }
}

// Each attribute covers one reading rule. A leading number is taken and the rest ignored ('12px'
// gives 12, '3.9' gives 3, ' -7' gives -7). A value outside the type's range, or with no number,
// gives the default.
TEST(XmlReader, AttributeNumbers) {
    const XmlNode n = parse_xml_document(
                          "<n a='12px' b='3.9' c=' -7' d='2147483648' e='x' f='-2147483648' g='.5' h='1e50' "
                          "i='1e-50' j='0x10' k='inf' l='4294967295'/>")
                          .children[0];
    EXPECT_EQ(n.attr_int("a", 0), 12);
    EXPECT_EQ(n.attr_int("b", 0), 3);
    EXPECT_EQ(n.attr_int("c", 0), -7);
    EXPECT_EQ(n.attr_int("d", 5), 5);
    EXPECT_EQ(n.attr_int("e", 5), 5);
    EXPECT_EQ(n.attr_int("f", 5), INT32_MIN);
    EXPECT_EQ(n.attr_int("missing", 9), 9);
    EXPECT_EQ(n.attr_uint("l", 0), 4294967295u);
    // attr_uint refuses the negative ' -7' and returns its default, instead of wrapping it to a
    // large unsigned value.
    EXPECT_EQ(n.attr_uint("c", 1), 1u);
    EXPECT_FLOAT_EQ(n.attr_float("g", 0), 0.5f);
    // 1e50 overflows a float and 1e-50 underflows it. Both give the default 2 rather than infinity
    // or zero.
    EXPECT_FLOAT_EQ(n.attr_float("h", 2), 2.0f);
    EXPECT_FLOAT_EQ(n.attr_float("i", 2), 2.0f);
    // A hexadecimal value is read as a number: '0x10' gives 16. 'inf' is read as an infinity
    // rather than refused.
    EXPECT_FLOAT_EQ(n.attr_float("j", 0), 16.0f);
    EXPECT_TRUE(std::isinf(n.attr_float("k", 0)));
    EXPECT_FLOAT_EQ(n.attr_float("e", 3), 3.0f);
}

TEST(XmlReader, NumbersIgnoreTheProgramsLocale) {
    // The German locale uses a comma as its decimal separator, so a reader that followed
    // LC_NUMERIC would stop at the '.' in '0.5'.
    const char* de = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    if (!de) GTEST_SKIP() << "no German locale";
    const XmlNode n = parse_xml_document("<n o='0.5'/>").children[0];
    EXPECT_FLOAT_EQ(n.attr_float("o", 1), 0.5f);
    // LC_NUMERIC is put back to "C" so that later tests are unaffected. The EXPECT before it does
    // not return early on failure, so this line always runs.
    std::setlocale(LC_NUMERIC, "C");
}

// Texts by the reader's bounds: nested as deep as allowed and one deeper; the
// nesting and flat-tag bombs of a few megabytes; attribute names alone and end tags
// alone, refused as malformed before they cost anything.
TEST(XmlReader, TextsPastTheBoundsAreRefusedWhole) {
    // These messages must match the reader's text exactly, because the cases compare them with
    // EXPECT_EQ.
    const std::string too_deep = "elements nested deeper than 200";
    const std::string too_large = "a tree larger than 16 bytes per byte of text";
    const struct {
        const char* what;
        std::string text;
        std::string refused;
    } cases[] = {
        {"200 deep", repeat("<d>", 200) + repeat("</d>", 200) + "<after/>", ""},
        {"201 deep", repeat("<d>", 201) + repeat("</d>", 201) + "<after/>", too_deep},
        {"201 deep, never closed", "<map>" + repeat("<a>", 200), too_deep},
        {"a nesting bomb", "<map>" + repeat("<a>", 4000000), too_deep},
        {"a flat bomb", "<map>" + repeat("<a/>", 1000000) + "</map>", too_large},
        {"attribute names", "<map " + repeat("a ", 1000000) + "/>", "attribute 'a' of <map> has no value, line 1"},
        {"empty end tags", repeat("</", 1000000), "end tag </<> with no element open, line 1"},
    };
    for (const auto& k : cases) {
        // The reason starts as "unchanged" so that the test can see that a successful read leaves
        // it untouched, rather than clearing it.
        std::string why = "unchanged";
        const XmlNode root = parse_xml_document(k.text, &why);
        EXPECT_EQ(root.name, "__root__") << k.what;
        if (k.refused.empty()) {
            EXPECT_EQ(why, "unchanged") << k.what;
            // At exactly 200 levels the text is read. The root then holds the outermost <d> and
            // <after>, which makes 2 children.
            ASSERT_EQ(root.children.size(), 2u) << k.what;
            EXPECT_EQ(root.children[1].name, "after") << k.what;
        } else {
            EXPECT_EQ(why, k.refused) << k.what;
            EXPECT_TRUE(root.children.empty()) << k.what;
        }
    }
}

// The heap a read takes at its peak, the tree it returns included, stays within the
// stated bound for the densest content Tiled writes (read) and for bombs (refused).
TEST(XmlReader, HeapStaysWithinItsMultipleOfTheText) {
    // A 300 by 300 layer has 90000 tiles, which matches the 90000 repeats of the tile cases below.
    const std::string layer = "<map>\n <layer name=\"l\" width=\"300\" height=\"300\">\n  <data>\n";
    const std::string end = "  </data>\n </layer>\n</map>\n";
    const struct {
        const char* what;
        std::string text;
        bool read;
    } cases[] = {
        {"empty tiles in the XML encoding", layer + repeat("   <tile/>\n", 90000) + end, true},
        {"tiles in the XML encoding", layer + repeat("   <tile gid=\"7\"/>\n", 90000) + end, true},
        {"objects", "<map><objectgroup>\n" + repeat("  <object id=\"1\" x=\"0\" y=\"0\"/>\n", 30000) + "</objectgroup></map>",
         true},
        {"a CSV layer", layer + repeat("1,2,3,4,5,6,7,8,9,10,\n", 9000) + end, true},
        {"a nesting bomb", "<map>" + repeat("<a>", 1000000), false},
        {"a flat bomb", "<map>" + repeat("<a/>", 1000000) + "</map>", false},
        {"attribute names", "<map " + repeat("a ", 1000000) + "/>", false},
        {"strings on the heap",
         "<map>" + repeat("<a " + std::string(16, 'k') + "='" + std::string(16, 'v') + "'/>", 100000) + "</map>", true},
        {"attribute values", "<map " + repeat("a='' ", 1000000) + "/>", true},
    };
    for (const auto& k : cases) {
        std::string why;
        why.reserve(100);  // room for the reason, so that only the read allocates
        // The counters are reset for each case, so every peak belongs to one read only.
        g_heap = g_peak = 0;
        g_measuring = true;
        {
            // The inner scope destroys the tree while measuring is still on. Its frees are
            // therefore counted, and g_heap can return to 0 below.
            const XmlNode root = parse_xml_document(k.text, &why);
        }
        g_measuring = false;
        // The bound grows linearly with the text: kXmlBytesPerTextByte bytes per byte of text,
        // plus a fixed allowance. Refused texts must also stay under it while they are being read.
        const int64_t bound = static_cast<int64_t>(kXmlBytesPerTextByte * k.text.size() + kXmlBytesAllowance);
        EXPECT_EQ(why.empty(), k.read) << k.what << ": " << why;
        EXPECT_LE(g_peak, bound) << k.what << ": " << k.text.size() << " bytes of text";
        // Zero means every block the read allocated, the returned tree included, was freed again.
        EXPECT_EQ(g_heap, 0) << k.what;
    }
}

}  // namespace
}  // namespace zvb
