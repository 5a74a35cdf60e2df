// FFI::Misc's XML and JSON parsing on a bare interpreter.
#include <gtest/gtest.h>
#include <mruby.h>

#include <string>

#include "bindings/ffi.h"
#include "ruby_fixture.h"

namespace {

class FfiParse : public RubyFixture {
  protected:
    void SetUp() override {
        RubyFixture::SetUp();
        ffi_parse_init(mrb);
        run("M = FFI::Misc.new");
    }
};

TEST_F(FfiParse, XmlShapes) {
    const EvalCase cases[] = {
        {"M.parse_xml('<a x=\"1\">hi<b/></a>', true)",
         "{:type=>:element, :name=>nil, :children=>[{:type=>:element, :name=>\"a\", "
         ":children=>[{:type=>:content, :data=>\"hi\"}, {:type=>:element, :name=>\"b\", "
         ":children=>[]}], :attributes=>{\"x\"=>\"1\"}}]}"},
        // Whitespace between elements is content unless stripped.
        {"M.parse_xml(\"<a>\\n <b/> </a>\", false)[:children][0][:children].map { |c| c[:type] }",
         "[:content, :element, :content]"},
        {"M.parse_xml(\"<a>\\n <b/> </a>\", true)[:children][0][:children].map { |c| c[:type] }",
         "[:element]"},
        {"M.parse_xml(\"<a>  two  words\\t</a>\", true)[:children][0][:children][0][:data]",
         "\"two  words\""},
        // Processing instructions, entities and CDATA; text around a comment is one run.
        {"M.parse_xml('<?style href=\"s\"?><r>&lt;&amp;<![CDATA[x<y]]><!-- c -->z</r>', true)"
         "[:children]",
         "[{:type=>:pi, :name=>\"style\", :data=>\"href=\\\"s\\\"\"}, {:type=>:element, "
         ":name=>\"r\", :children=>[{:type=>:content, :data=>\"<&x<yz\"}]}]"},
        {"M.parse_xml('<r a=\"1\" b=\"&quot;2\"/>', true)[:children][0][:attributes]",
         "{\"a\"=>\"1\", \"b\"=>\"\\\"2\"}"},
        // Another declared encoding arrives as UTF-8.
        {"M.parse_xml(\"<?xml version='1.0' encoding='ISO-8859-1'?><r>\\xE9</r>\", true)"
         "[:children][0][:children][0][:data]",
         "\"\\xc3\\xa9\""},
        // Nesting far deeper than any recursion could take is built without recursing.
        {"d = 20000; doc = M.parse_xml('<a>' * d + '</a>' * d, true); n = 0; "
         "node = doc; while (c = node[:children][0]); node = c; n += 1; end; n",
         "20000"},
    };
    for (const EvalCase &c : cases) EXPECT_EQ(eval(c.code), c.expected) << c.code;
}

TEST_F(FfiParse, BadXmlIsNil) {
    const char *documents[] = {
        "''",
        "'<a>'",
        "'<a></b>'",
        "'just text'",
        "'<a/><b/>'",
        "\"<a>\\0</a>\"",
        "'<a x=1/>'",
        // An external entity is never read.
        "'<!DOCTYPE r [<!ENTITY e SYSTEM \"file:///etc/hostname\">]><r>&e;</r>'",
        // Exponential entity expansion is refused by the parser.
        "'<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
        "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d "
        "\"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
        "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\"><!ENTITY f "
        "\"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">"
        "<!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\"><!ENTITY h "
        "\"&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;\">"
        "]><r>&h;&h;&h;&h;&h;&h;&h;&h;&h;&h;</r>'",
    };
    for (const char *d : documents) {
        EXPECT_EQ(eval(std::string("M.parse_xml(") + d + ", true)"), "nil") << d;
    }
    EXPECT_EQ(eval("M.parse_xml(5, true)").rfind("raised TypeError", 0), 0u);
}

TEST_F(FfiParse, JsonShapes) {
    const EvalCase cases[] = {
        {"M.parse_json('{\"a\": 1, \"b\": 1.5, \"c\": [true, null]}')",
         "{\"a\"=>1, \"b\"=>1.5, \"c\"=>[true, nil]}"},
        {"M.parse_json('[1, 2')", "nil"},
        {"M.parse_json('')", "nil"},
        {"M.parse_json('{\"a\": }')", "nil"},
        // Every shape, nested and empty.
        {"M.parse_json('{\"o\": {}, \"a\": [], \"s\": \"\", \"n\": [[[{\"x\": [false]}]]]}')",
         "{\"o\"=>{}, \"a\"=>[], \"s\"=>\"\", \"n\"=>[[[{\"x\"=>[false]}]]]}"},
        {"M.parse_json('\"top\"')", "\"top\""},
        {"M.parse_json('-12')", "-12"},
        {"M.parse_json('\"\\u00e9\\n\\\"\"')", "\"\\xc3\\xa9\\n\\\"\""},
        // Members keep document order; a repeated key keeps its last value.
        {"M.parse_json('{\"z\": 1, \"a\": 2, \"z\": 3}').to_a", "[[\"z\", 3], [\"a\", 2]]"},
        // Numbers: an Integer when the value is one and fits 64 bits, else a Float. Integer
        // literals keep every digit (a double would round them beyond 2^53), also when
        // strings with digits, escaped quotes and other numbers come before them.
        {"M.parse_json('[1.0, 2.5, -0, 1e3]').map(&:class)", "[Integer, Float, Integer, Integer]"},
        {"M.parse_json('[9007199254740993]')[0]", "9007199254740993"},
        {"M.parse_json('[-9223372036854775808]')[0]", "-9223372036854775808"},
        {"M.parse_json('[9223372036854775807]')[0]", "9223372036854775807"},
        {"M.parse_json('[9223372036854775808, -9223372036854775809]').map(&:class)",
         "[Float, Float]"},
        {"M.parse_json('{\"s\": \"1 \\\" 2\", \"f\": 2.5e1, \"id\": 1234567890123456789, "
         "\"a\": [\"3\", 18014398509481985]}')",
         "{\"s\"=>\"1 \\\" 2\", \"f\"=>25, \"id\"=>1234567890123456789, "
         "\"a\"=>[\"3\", 18014398509481985]}"},
        {"M.parse_json('[123456789012345678901234567890, -1e300, 1e999]').map(&:class)",
         "[Float, Float, Float]"},
        {"M.parse_json('[1e999]')[0].infinite?", "1"},
        // Nesting beyond the parser's limit is refused rather than recursed into.
        {"M.parse_json('[' * 5000 + ']' * 5000)", "nil"},
        {"a = M.parse_json('[' * 500 + ']' * 500); n = 0; while (a = a[0]); n += 1; end; n", "499"},
    };
    for (const EvalCase &c : cases) EXPECT_EQ(eval(c.code), c.expected) << c.code;
    EXPECT_EQ(eval("M.parse_json(nil)").rfind("raised TypeError", 0), 0u);
}

}  // namespace
