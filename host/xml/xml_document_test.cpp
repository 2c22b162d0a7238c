// Document loading under limits, path selection by qualified names, and the DOM objects.
#include "host/xml/xml_document.h"

#include <gtest/gtest.h>

#include "host/core/runtime.h"
#include "host/xml/xml_objects.h"

namespace host::xml {
namespace {

// The reason is matched as a part of the message. "offset" stands for a parser error, to which
// load appends the position; "type declarations" shows that the text was refused before parsing,
// in upper or lower case.
TEST(XmlDocument, RefusesWhatAMessageNeverNeeds) {
  struct Case {
    std::string text;
    std::string reason;  // a part of error()
  } cases[] = {
      {"<a><b></a>", "offset"},
      {"", "No document element"},
      {"just text", "offset"},
      {"<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY x \"boom\">]><a>&x;</a>", "type declarations"},
      {"<!doctype a SYSTEM \"file:///etc/passwd\"><a/>", "type declarations"},
      {std::string(300, '<') + "", "offset"},
  };
  for (const auto& c : cases) {
    Document doc;
    EXPECT_FALSE(doc.load(c.text)) << c.text;
    EXPECT_NE(doc.error().find(c.reason), std::string::npos) << c.text << " -> " << doc.error();
    // A refused text must not leave a partly built tree that looks loaded.
    EXPECT_FALSE(doc.loaded());
  }
}

// The text has 20 levels and 140 bytes. A depth limit of 20 accepts it and 19 does not, so the
// limit itself is still allowed.
TEST(XmlDocument, DepthAndSizeLimits) {
  std::string deep;
  for (int i = 0; i < 20; ++i) deep += "<a>";
  for (int i = 0; i < 20; ++i) deep += "</a>";
  Document doc;
  EXPECT_TRUE(doc.load(deep, {.maxBytes = 1000, .maxDepth = 20}));
  EXPECT_FALSE(doc.load(deep, {.maxBytes = 1000, .maxDepth = 19}));
  EXPECT_NE(doc.error().find("deeper than 19"), std::string::npos);
  // The depth limit is generous here, so only the size can be the reason for the refusal.
  EXPECT_FALSE(doc.load(deep, {.maxBytes = 10, .maxDepth = 100}));
  EXPECT_NE(doc.error().find("larger than 10 bytes"), std::string::npos);
}

TEST(XmlDocument, SelectsByQualifiedNames) {
  Document doc;
  ASSERT_TRUE(doc.load(
      "<?xml version=\"1.0\"?>\r\n<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"urn:x\">\r\n <SOAP-ENV:Body>"
      "<m:Add xmlns:m=\"urn:m\"><a>1</a>  <b>x &amp; "
      "y</b></m:Add></SOAP-ENV:Body></SOAP-ENV:Envelope>"));
  // The leading "/" starts at the document, so the first step has to name the Envelope element
  // itself.
  pugi::xml_node body = selectNode(doc.dom(), "/SOAP-ENV:Envelope/SOAP-ENV:Body");
  ASSERT_TRUE(body);
  EXPECT_FALSE(selectNode(doc.dom(), "/Envelope/Body"));  // URIs and local names play no part
  pugi::xml_node method = body.first_child();             // whitespace-only text is not kept
  EXPECT_STREQ(method.name(), "m:Add");
  EXPECT_EQ(localName(method.name()), "Add");
  EXPECT_EQ(prefixOf(method.name()), "m");
  EXPECT_EQ(prefixOf("Add"), "");
  EXPECT_EQ(selectNodes(method, "*").size(), 2u);
  // innerText gives the decoded character, while outerXml writes it as a reference again.
  EXPECT_EQ(innerText(selectNode(method, "b")), "x & y");
  EXPECT_EQ(outerXml(selectNode(method, "b")), "<b>x &amp; y</b>");
  // The two spaces between </a> and <b> are missing because the parser drops text that is only
  // whitespace.
  EXPECT_EQ(innerText(method), "1x & y");
}

TEST(XmlObjects, ScriptsReachTheDomThroughHostObjects) {
  auto doc = make<XMLDocument>();
  EXPECT_FALSE(doc->LoadXML("<a>"));
  EXPECT_FALSE(doc->parseError().empty());
  // A later successful load on the same object replaces the failed one.
  ASSERT_TRUE(doc->LoadXML("<r><p type=\"string\">one</p></r>"));
  Value p = doc->SelectSingleNode("/r/p");
  ASSERT_TRUE(p.isObject());
  auto node = refCast<XMLNode>(p.object());
  EXPECT_EQ(node->GetAttribute("type"), "string");
  // The text is given unescaped; the "<" turns into a reference only when Xml writes the tree.
  node->SetText("two < three");
  node->SetAttribute("description", "d");
  auto root = refCast<XMLNode>(doc->DocumentElement().object());
  Value added = root->AppendChild("q");
  ASSERT_TRUE(added.isObject());
  // The new attribute follows the existing one and the added element comes last among the
  // children.
  EXPECT_EQ(doc->Xml(), "<r><p type=\"string\" description=\"d\">two &lt; three</p><q/></r>");
  EXPECT_TRUE(root->RemoveChild(node));
  EXPECT_FALSE(root->RemoveChild(node));
  EXPECT_EQ(doc->Xml(), "<r><q/></r>");
  // No match is the logical .F. and not an array, so callers have to test the type before
  // indexing.
  EXPECT_TRUE(doc->SelectNodes("/r/x").isLogical());
}

}  // namespace
}  // namespace host::xml
