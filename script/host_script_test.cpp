// Page conversion, line numbers in the page source and the error table, without running pages.
#include "script/host_script.h"

#include <gtest/gtest.h>

TEST(ConvertScriptPage, FollowsTheMarkersByteForByte) {
  struct Case {
    const char* page;
    const char* code;
  } cases[] = {
      {"Hi <%= cName %>!<% IF lVip %> VIP<% ENDIF %>",
       "TEXT\rHi <<cName>>!\rENDTEXT\r IF lVip \rTEXT\r VIP\rENDTEXT\r ENDIF \rTEXT\r\rENDTEXT"},
      {"<%= x %>", "TEXT\r<<x>>\rENDTEXT"},
      {"<%=x%>", "TEXT\r<<x>>\rENDTEXT"},
      // Identical markers go in one step.
      {"<%= a %>-<%= a %>", "TEXT\r<<a>>-<<a>>\rENDTEXT"},
      // An empty marker stops the expression step; the markers after it become code lines.
      {"<%= a %><%= %><%= b %>",
       "TEXT\r<<a>>\rENDTEXT\r= \rTEXT\r\rENDTEXT\r= b \rTEXT\r\rENDTEXT"},
      {"plain\r\nhtml", "TEXT\rplain\r\nhtml\rENDTEXT"},
      {"", "TEXT\r\rENDTEXT"},
      // A marker that never closes stays literal text.
      {"a <%= b", "TEXT\ra \rENDTEXT\r= b\rENDTEXT"},
  };
  for (const Case& c : cases) EXPECT_EQ(convertScriptPage(c.page), c.code) << c.page;
}

TEST(PageLineOf, CountsLongLinesAsSeveral) {
  EXPECT_EQ(pageLineOf("a\r\nb\r\nneedle", "needle"), 3);
  EXPECT_EQ(pageLineOf("a\nb\rc needle", "needle"), 3);
  EXPECT_EQ(pageLineOf("Needle", "needle"), 0);  // only in another letter case
  EXPECT_EQ(pageLineOf("abc", ""), 0);
  std::string longLine(1100, 'x');
  EXPECT_EQ(pageLineOf(longLine + "\r\nneedle", "needle"), 4);
  EXPECT_EQ(pageLineOf(longLine + "needle", "needle"), 3);
}

TEST(ScriptErrorTable, IsTheFixedMarkup) {
  EXPECT_EQ(scriptErrorTable(12, "Variable 'X' is not found.", "? x", 4),
            "<TABLE WIDTH=100% BGCOLOR=\"BLACK\"><TD ALIGN=CENTER><b><FONT COLOR=\"WHITE\" "
            "FACE=\"VERDANA\" SIZE=\"4\">Scripting Error</FONT></b></TD></TABLE><p>"
            "<TABLE BGCOLOR=#EEEEEE BORDER=1 CELLPADDING=3 STYLE=\"Font:normal normal 10pt "
            "Verdana\">"
            "<TR><TD ALGIN=RIGHT>Error: </TD><TD>Variable 'X' is not found.</TD</TR>"
            "<TR><TD ALGIN=RIGHT>Code:</TD><TD>? x</TD></TR>"
            "<TR><TD ALGIN=RIGHT>Error Number:</TD><TD>        12</TD></TR>"
            "<TR><TD ALGIN=RIGHT>Line No:</TD><TD>         4</TD></TR>"
            "</TABLE><p>");
}

TEST(CompiledPageExtension, DefaultsToHcbAndDropsTheDot) {
  EXPECT_EQ(compiledPageExtension(), "HCB");
  setCompiledPageExtension(".VXC");
  EXPECT_EQ(compiledPageExtension(), "VXC");
  setCompiledPageExtension("");
  EXPECT_EQ(compiledPageExtension(), "HCB");
}
