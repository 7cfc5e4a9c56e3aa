#include <gtest/gtest.h>

#include "settings/XmlUtil.h"

namespace preflight {
namespace {

// A compact picture of a tree: label{attrs}/ for empty elements, items in
// brackets, texts between bars.
std::string dump(const XmlNode& n) {
  std::string out = n.label;
  if (!n.xarg.empty()) {
    out += "{";
    for (const auto& [k, v] : n.xarg) out += k + "=" + v + ";";
    out += "}";
  }
  if (n.empty) out += "/";
  out += "[";
  for (std::size_t i = 0; i < n.items.size(); ++i) {
    if (i) out += ",";
    if (auto t = std::get_if<std::string>(&n.items[i])) {
      out += "|" + *t + "|";
    } else {
      out += dump(*std::get<std::shared_ptr<XmlNode>>(n.items[i]));
    }
  }
  return out + "]";
}

TEST(XmlUtilCollect, ReadsTheDocumentAsWritten) {
  struct Case {
    const char* name;
    std::string doc;
    std::string tree;
  } cases[] = {
      {"self-closing with both quote kinds", R"(<m url="http://a/" name='b c'/>)",
       "[m{name=b c;url=http://a/;}/[]]"},
      {"mixed items in order", "<p>one<br/>two</p>", "[p[|one|,br/[],|two|]]"},
      {"blanks around text kept, white-space-only text dropped", "<a>\n \t<v> 1.0 </v>\r\n</a>\n",
       "[a[v[| 1.0 |]]]"},
      {"declaration in front is a top-level text", "<?xml version=\"1.0\"?>\n<areas/>",
       "[|<?xml version=\"1.0\"?>\n|,areas/[]]"},
      {"'>' in a value ends the tag there", R"(<a title="x>y">z</a>)", R"([a[|y">z|]])"},
      {"'<' that starts no tag is text", "<a>1 < 2 <- </ x <!-- c --></a>",
       "[a[|1 < 2 <- </ x <!-- c -->|]]"},
      {"names take letters, digits, _ and :", "<ns:a_1></ns:a_1>", "[ns:a_1[]]"},
      {"closing tag attributes ignored", "<a></a junk='1'>", "[a[]]"},
      {"empty mark wins over closing mark", "</a/>", "[a/[]]"},
      {"entities stay as written", "<a>&amp;&lt;</a>", "[a[|&amp;&lt;|]]"},
      {"top-level texts kept", "lead<a/>tail", "[|lead|,a/[],|tail|]"},
      {"no tag at all", "just text", "[|just text|]"},
      {"a '<' with no '>' behind it", "<a>x</a><b", "[a[|x|],|<b|]"},
      {"nothing", "", "[]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(dump(*XmlUtil::collect(c.doc)), c.tree);
  }
}

TEST(XmlUtilCollect, FailsOnlyOnBadNestingWithItsThreeMessages) {
  struct Case {
    const char* doc;
    const char* message;
  } cases[] = {
      {"</areas>", "nothing to close with areas"},
      {"<a></a></a>", "nothing to close with a"},
      {"<a><b></a>", "trying to close b with a"},
      {"<config></Config>", "trying to close config with Config"},
      {"<a><b/>", "unclosed a"},
      {"<a><b>", "unclosed b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.doc);
    try {
      XmlUtil::collect(c.doc);
      ADD_FAILURE() << "no error";
    } catch (const XmlError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

TEST(XmlUtilCollect, AreaListElementsAsTheLauncherSeesThem) {
  auto wrapped = XmlUtil::collect("<root><areas/><resources resversion='3'/><config/></root>");
  ASSERT_EQ(wrapped->items.size(), 1u);
  EXPECT_EQ(std::get<std::shared_ptr<XmlNode>>(wrapped->items[0])->label, "root")
      << "nothing else at the top";

  auto doc = XmlUtil::collect(
      "<resources resversion=\"12\" appversion=\"1.0.2\">\nhttp://m1/res/,http://m2/res/\n</resources>");
  const auto& res = *std::get<std::shared_ptr<XmlNode>>(doc->items[0]);
  EXPECT_EQ(*res.attr("resversion"), "12");
  EXPECT_EQ(*res.attr("appversion"), "1.0.2");
  ASSERT_NE(res.firstText(), nullptr);
  EXPECT_EQ(res.firstText()->substr(0, res.firstText()->find(',')), "\nhttp://m1/res/");
}

TEST(XmlUtilCollect, DropsADeepDocumentWithoutRecursionAndKeepsNodesHeldElsewhere) {
  const int depth = 200000;
  std::string doc;
  for (int i = 0; i < depth; ++i) doc += "<a>";
  doc += "<areas><area id='1'/></areas>";
  for (int i = 0; i < depth; ++i) doc += "</a>";
  std::shared_ptr<XmlNode> kept;
  {
    auto root = XmlUtil::collect(doc);
    const XmlNode* n = root.get();
    for (int i = 0; i < depth; ++i) n = std::get<std::shared_ptr<XmlNode>>(n->items[0]).get();
    kept = std::get<std::shared_ptr<XmlNode>>(n->items[0]);
  }
  EXPECT_EQ(dump(*kept), "areas[area{id=1;}/[]]");
}

TEST(XmlUtilParseargs, ScansForQuotedPairsAndPassesOverTheRest) {
  using Map = std::map<std::string, std::string>;
  struct Case {
    const char* attrs;
    Map want;
  } cases[] = {
      {R"( a="1" b='2')", {{"a", "1"}, {"b", "2"}}},
      {R"(a="1"b="2")", {{"a", "1"}, {"b", "2"}}},
      {R"(a="1" a="2")", {{"a", "2"}}},
      {"v=\" x&amp;\ny \"", {{"v", " x&amp;\ny "}}},
      {R"(q='say "hi"' r="it's")", {{"q", "say \"hi\""}, {"r", "it's"}}},
      {R"(data_x="1" ns:y='2' my-z="3")", {{"x", "1"}, {"y", "2"}, {"my-z", "3"}}},
      {R"(a = "1" b=2 c d=)", {}},
      {R"(a="1 b="2")", {{"a", "1 b="}}},
      {R"(a="unclosed)", {}},
      {R"(e="")", {{"e", ""}}},
      {"", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.attrs);
    EXPECT_EQ(XmlUtil::parseargs(c.attrs), c.want);
  }
}

}  // namespace
}  // namespace preflight
