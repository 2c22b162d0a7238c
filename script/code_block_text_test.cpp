// Text helpers of preprocessing: raw-line splitting, the constant character sets, WITH
// expansion and script inversion.
#include "script/code_block_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace varnex::code_block_text {
namespace {

TEST(CodeBlockText, SplitLinesAtEveryKindOfLineEnd) {
  using Lines = std::vector<std::string>;
  EXPECT_EQ(splitLines(""), Lines{});
  EXPECT_EQ(splitLines("a"), Lines{"a"});
  EXPECT_EQ(splitLines("a\r\n"), Lines{"a"}) << "a final line end starts no line";
  // The extra parentheses keep the preprocessor from splitting the macro arguments at the commas
  // inside the braces.
  EXPECT_EQ(splitLines("a\r\n\r\nb"), (Lines{"a", "", "b"}));
  EXPECT_EQ(splitLines("a\rb\nc\r\nd"), (Lines{"a", "b", "c", "d"}));
  EXPECT_EQ(splitLines("\n\r"), (Lines{"", ""})) << "LF then CR are two line ends";
  // The first CR is followed by another CR, so it ends a line alone. The second one pairs with the
  // LF, which leaves one empty line between a and b.
  EXPECT_EQ(splitLines("a\r\r\nb"), (Lines{"a", "", "b"}));
}

// Every character of both sets, and characters of neither, around one occurrence.
TEST(CodeBlockText, ConstantIsBoundedByTheTwoCharacterSets) {
  // The sets are written out again because the constants in the implementation are private to its
  // source file. A change there has to be repeated here.
  const std::string before = "[ (*-+/!^%$#<>&.=";
  const std::string after = "] )*-+/!^%$#<>.=";
  for (char c : before)
    EXPECT_EQ(substituteConstant(std::string("x") + c + "K", "K", "9"), std::string("x") + c + "9")
        << "before '" << c << "'";
  for (char c : after)
    EXPECT_EQ(substituteConstant(std::string("K") + c + "x", "K", "9"), std::string("9") + c + "x")
        << "after '" << c << "'";
  for (char c : std::string(",;:'\"aZ_0]{"))
    EXPECT_EQ(substituteConstant(std::string("x") + c + "K", "K", "9"), std::string("x") + c + "K")
        << "'" << c << "' cannot precede a constant";
  // "[", "&" and "(" are in this list and not in the one above, because they may precede a
  // constant but not follow it.
  for (char c : std::string(",;:'\"aZ_0[&("))
    EXPECT_EQ(substituteConstant(std::string("K") + c + "x", "K", "9"), std::string("K") + c + "x")
        << "'" << c << "' cannot follow a constant";
}

TEST(CodeBlockText, ConstantScanResumesAfterTheInsertedValue) {
  // Both spellings match, since case is ignored. The inserted ab would match again if the scan
  // went back over it.
  EXPECT_EQ(substituteConstant("n = ab+AB", "AB", "ab"), "n = ab+ab") << "a value is not rescanned";
  // In AAA each letter has another letter beside it, so none is replaced; the two single ones each
  // become AA.
  EXPECT_EQ(substituteConstant("AAA A A", "A", "AA"), "AAA AA AA");
  // An empty value removes the name and leaves the position at 0. The loop then ends because the
  // remaining text is shorter than the name.
  EXPECT_EQ(substituteConstant("X", "X", ""), "");
}

TEST(CodeBlockText, WithExpansion) {
  // The "f(.a, .b)" case shows that only a blank makes a member: the first "." follows a
  // parenthesis and stays. The .NULL. case shows that words outside the short list of exceptions
  // do get the prefix.
  struct Case {
    const char* statement;
    const char* expanded;
  } cases[] = {
      {".Caption = 1", "o.Caption = 1"},
      {"x = .a + .b", "x = o.a + o.b"},
      {"x=.a", "x=.a"},
      {"f(.a, .b)", "f(.a, o.b)"},
      {"IF .t. or .f. and .Not. .x", "IF .t. or .f. and .Not. o.x"},
      {"x = .NULL.", "x = o.NULL."},
      {"x = 1.5", "x = 1.5"},
  };
  for (const Case& c : cases) EXPECT_EQ(expandWith(c.statement, "o"), c.expanded) << c.statement;
}

TEST(CodeBlockText, InvertScript) {
  // The empty page still gets the line ends on both sides of its text, hence the blank line inside
  // the block. The two adjacent expressions show that one pass does not disturb the marker of the
  // next.
  struct Case {
    const char* page;
    const char* code;
  } cases[] = {
      {"", "TEXT\r\n\r\nENDTEXT\r\n"},
      {"<b><%=  x  %></b>", "TEXT\r\n<b><<x>></b>\r\nENDTEXT\r\n"},
      {"<%=a%><%=b%>", "TEXT\r\n<<a>><<b>>\r\nENDTEXT\r\n"},
      {"a<% y = 1 %>b", "TEXT\r\na\r\nENDTEXT\r\n y = 1 \r\nTEXT\r\nb\r\nENDTEXT\r\n"},
      // "<%=" too close to the end to hold anything is left to the code-marker pass.
      {"ab<%=", "TEXT\r\nab\r\nENDTEXT\r\n=\r\nENDTEXT\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(invertScript(c.page), c.code) << c.page;
}

}  // namespace
}  // namespace varnex::code_block_text
