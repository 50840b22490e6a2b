// The XML reader: snippets to tree dumps, covering the shapes callers meet (comments,
// empty-element tags, mismatched end tags, unquoted values, declarations inside
// elements, text joining), the attribute number readers, and the nesting bound.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>

#include "game2d/xml_reader.h"

namespace zvb {
namespace {

// name[k=v,...]{children}"text"
std::string dump(const XmlNode& n) {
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
    if (!n.text.empty()) s += "\"" + n.text + "\"";
    return s;
}

TEST(XmlReader, SnippetsToTrees) {
    const struct {
        const char* xml;
        const char* tree;
    } cases[] = {
        {"<?xml version=\"1.0\"?>\n<map/>", "__root__{map}"},
        {"<a/><b/> stray <c></c>", "__root__{a b c}"},
        {"<a x=\"1\" y='2'>hi</a>", "__root__{a[x=1,y=2]\"hi\"}"},
        {"<a v=\"x>y/z\" w='say \"hi\"'/>", "__root__{a[v=x>y/z,w=say \"hi\"]}"},
        {"<a b=2/>", "__root__{a[b=,2=]}"},
        {"<a b= />", "__root__{a[b=]}"},
        {"<a = b='1'/>", "__root__{a[b=1]}"},
        {"<a k='1' k='2'/>", "__root__{a[k=1,k=2]}"},
        {"<a v='&amp;lt; &lt; &#65; &zz;'/>", "__root__{a[v=&lt; < &#65; &zz;]}"},
        {"<a> one <b/> two </a>", "__root__{a{b}\"one two\"}"},
        {"<a>x<b/>y</a>", "__root__{a{b}\"xy\"}"},
        {"<a>&amp;</a>", "__root__{a\"&amp;\"}"},
        {"<a><!-- <b/> --><c/></a>", "__root__{a{c}}"},
        {"<a <!-- c --> x='1'/>", "__root__{a[<!--=,c=,--=]\"x='1'/>\"}"},
        {"<a / ><b/></a>", "__root__{a b }"},
        {"<a></b>c</a>", "__root__{a{}\"b>c\"}"},
        {"<a></ab>", "__root__{a}"},
        {"<a><![CDATA[x]]></a>", "__root__{a{![CDATA[x]]{}\"a>\"}}"},
        {"<!DOCTYPE m><map/>", "__root__{!DOCTYPE[m=]{map}}"},
        {"<a><b>unterminated", "__root__{a{b\"unterminated\"}}"},
        {"<a v='open", "__root__{a[v=open]}"},
        {"<!-- open", "__root__"},
        {"", "__root__"},
    };
    for (const auto& c : cases) EXPECT_EQ(dump(parse_xml_document(c.xml)), c.tree) << c.xml;
}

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
    EXPECT_EQ(n.attr_uint("c", 1), 1u);
    EXPECT_FLOAT_EQ(n.attr_float("g", 0), 0.5f);
    EXPECT_FLOAT_EQ(n.attr_float("h", 2), 2.0f);
    EXPECT_FLOAT_EQ(n.attr_float("i", 2), 2.0f);
    EXPECT_FLOAT_EQ(n.attr_float("j", 0), 16.0f);
    EXPECT_TRUE(std::isinf(n.attr_float("k", 0)));
    EXPECT_FLOAT_EQ(n.attr_float("e", 3), 3.0f);
}

TEST(XmlReader, NumbersIgnoreTheProgramsLocale) {
    const char* de = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    if (!de) GTEST_SKIP() << "no German locale";
    const XmlNode n = parse_xml_document("<n o='0.5'/>").children[0];
    EXPECT_FLOAT_EQ(n.attr_float("o", 1), 0.5f);
    std::setlocale(LC_NUMERIC, "C");
}

TEST(XmlReader, DeepNestingIsBoundedAndReadsOn) {
    std::string open, close;
    for (int i = 0; i < 100000; ++i) {
        open += "<d>";
        close += "</d>";
    }
    const XmlNode root = parse_xml_document("<top>" + open + close + "</top><after/>");
    // The deepest level holds start tags without content; the level above collects the
    // rest as childless elements, and the document still reaches <after/>.
    const XmlNode* n = &root.children[0];
    int depth = 1;
    while (!n->children.empty()) {
        n = &n->children[0];
        ++depth;
    }
    EXPECT_EQ(depth, kMaxXmlDepth);
    ASSERT_EQ(root.children.size(), 2u);
    EXPECT_EQ(root.children[1].name, "after");
}

}  // namespace
}  // namespace zvb
