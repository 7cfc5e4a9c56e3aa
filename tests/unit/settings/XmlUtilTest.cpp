/*
 * Checks the small XML reader: collect turns a text into a tree of XmlNode, and parseargs picks
 * quoted pairs out of an attribute string. Tree cases go through dump, which writes a node as one
 * line of text to compare. Other cases cover the nesting errors, documents nested very deeply,
 * nodes that outlive the root they came from, and the memory held while reading.
 */
#include <gtest/gtest.h>

#include <map>

#include "settings/XmlUtil.h"

namespace preflight {
namespace {

// A compact picture of a tree: label{attrs}/ for empty elements, items in
// brackets, texts between bars.
// Attributes by name, the last of a name winning.
std::string dump(const XmlNode& n) {
  std::string out(n.label());
  // The map sorts by name, so the picture does not depend on the order in which attributes were
  // written; assigning through [] lets a later duplicate replace an earlier one.
  std::map<std::string, std::string> attrs;
  for (const auto& [k, v] : n.attrs()) attrs[std::string(k)] = std::string(v);
  if (!attrs.empty()) {
    out += "{";
    for (const auto& [k, v] : attrs) out += k + "=" + v + ";";
    out += "}";
  }
  // The slash separates the two empty forms: <a/> gives a/[] while <a></a> gives a[].
  if (n.empty()) out += "/";
  out += "[";
  std::vector<XmlNode> items = n.items();
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += ",";
    if (items[i].isText()) {
      out += "|" + std::string(items[i].text()) + "|";
    } else {
      out += dump(items[i]);
    }
  }
  return out + "]";
}

TEST(XmlUtilCollect, ReadsTheDocumentAsWritten) {
  // The root has an empty label, so each expected tree opens with a bare bracket. In the '>' row
  // the tag ends inside the quotes: title is left without a closing quote and yields no attribute,
  // and the rest, y">z, becomes text.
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
    EXPECT_EQ(dump(XmlUtil::collect(c.doc)), c.tree);
  }
}

TEST(XmlUtilCollect, FailsOnlyOnBadNestingWithItsThreeMessages) {
  // A closing tag must match the innermost open element, letter case included. At the end of the
  // input the innermost element still open is named: b for <a><b>, but a for <a><b/>, since b
  // closed itself.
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
  XmlNode wrapped = XmlUtil::collect("<root><areas/><resources resversion='3'/><config/></root>");
  ASSERT_EQ(wrapped.items().size(), 1u);
  EXPECT_EQ(wrapped.items()[0].label(), "root") << "nothing else at the top";

  XmlNode doc = XmlUtil::collect(
      "<resources resversion=\"12\" appversion=\"1.0.2\" resversion='13'>\nhttp://m1/res/,http://m2/res/\n"
      "</resources>");
  XmlNode res = doc.items()[0];
  EXPECT_EQ(res.attr("resversion"), "13");  // the last of a name
  EXPECT_EQ(res.attr("appversion"), "1.0.2");
  EXPECT_EQ(res.attr("missing"), std::nullopt);
  ASSERT_TRUE(res.firstText());
  // The line break after the opening tag belongs to the text, so a caller splitting at the comma
  // gets it in front of the first address.
  EXPECT_EQ(res.firstText()->substr(0, res.firstText()->find(',')), "\nhttp://m1/res/");
  // firstText looks at the first item alone; a text behind an element does not count.
  EXPECT_EQ(XmlUtil::collect("<r><a/>text</r>").items()[0].firstText(), std::nullopt);
}

TEST(XmlUtilCollect, ADeepDocumentReadsWithoutRecursionAndANodeKeepsItsDocument) {
  const int depth = 200000;
  std::string doc;
  // With 200000 levels, a reader or a clean-up that used one stack frame per level would be likely
  // to run out of stack.
  for (int i = 0; i < depth; ++i) doc += "<a>";
  doc += "<areas><area id='1'/></areas>";
  for (int i = 0; i < depth; ++i) doc += "</a>";
  XmlNode kept;
  {
    XmlNode n = XmlUtil::collect(doc);
    // The first step goes from the root to the outermost a, so after depth steps n is the
    // innermost one and its first item is areas.
    for (int i = 0; i < depth; ++i) n = n.items()[0];
    kept = n.items()[0];
  }
  // The root node is gone by now, so kept must itself hold on to the document its label and
  // attributes come from. dump recurses, which is fine for this two-level remainder.
  EXPECT_EQ(dump(kept), "areas[area{id=1;}/[]]");
}

TEST(XmlUtilCollect, HoldsAtMostSixteenTimesItsInputWhateverTheShape) {
  // The reader's own count of what it held at once: its copy of the text, its
  // node and attribute arrays and its stack of open elements.
  auto times = [](const std::string& unit, std::size_t bytes, const std::string& before = "",
                  const std::string& after = "") {
    // Repeats unit while it still fits together with after, so the result does not exceed bytes
    // unless before and after alone do. Four-byte <a/> in 1 MiB makes 262144 elements.
    std::string doc = before;
    while (doc.size() + unit.size() + after.size() <= bytes) doc += unit;
    return doc + after;
  };
  std::string manifestLike = "<list>";
  for (int i = 0; i < 2000; ++i)
    manifestLike += "<area id='" + std::to_string(i) + "' name='Area " + std::to_string(i) + "' host='game" +
                    std::to_string(i % 7) + ".example.com' port='9000'/>\n";
  manifestLike +=
      "</list><resources resversion='1.2.0' appversion='1.3.0'>https://cdn-a.example.com/g,"
      "http://cdn-b.example.com/g</resources><config><forceupgrade>0</forceupgrade></config>";
  // Dividing before multiplying makes the closing tags match the opening ones: (1 << 19) / 3 is
  // 174762 tags of three bytes, and four times that leaves room for as many </a>. An uneven count
  // would make collect throw.
  const std::pair<const char*, std::string> shapes[] = {
      {"a 1 MiB run of <a/>", times("<a/>", 1 << 20)},
      {"texts between elements", times("x<a/>", 1 << 20)},
      {"deep nesting", times("<a>", 1 << 19) + times("</a>", (1 << 19) / 3 * 4)},
      {"texts in deep nesting", times("x<a>", 1 << 19) + times("</a>", (1 << 19) / 4 * 4)},
      {"short attributes", times(" b=''", 1 << 20, "<a", "/>")},
      {"nothing but angle brackets", times("<", 1 << 20)},
      {"an area list", manifestLike},
  };
  for (const auto& [what, doc] : shapes) {
    XmlNode root = XmlUtil::collect(doc);
    std::size_t peak = root.document()->peakBytes;
    // The limit is relative to each document's own length, so a shape with many nodes per byte is
    // held to the same factor as the plain list.
    EXPECT_LE(peak, 16 * doc.size()) << what << ": " << peak << " bytes for " << doc.size();
    EXPECT_GE(peak, doc.size()) << what;  // the copy of the text at least
  }
}

TEST(XmlUtilParseargs, ScansForQuotedPairsAndPassesOverTheRest) {
  using Map = std::map<std::string, std::string>;
  // A pair needs name, equals sign and quote with no blank between them, and the value runs to the
  // next quote of the same kind. In a="1 b="2" the value of a is therefore 1 b= and nothing more
  // is found. Names take letters, digits and hyphens, so data_x yields x.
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
