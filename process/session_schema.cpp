// Splitting the schema script into statements and running them one by one (each statement goes
// to the server on its own, as the pass-through connection sends one statement per call).
#include "process/session_schema.h"

namespace process {

// Makes one pass over the script, gathering text in current and cutting it at each semicolon the
// loop itself meets. Quoted stretches are copied whole, so semicolons and dashes inside them never
// reach those tests.
std::vector<std::string> splitSqlScript(std::string_view s) {
  std::vector<std::string> out;
  std::string current;
  auto flush = [&] {
    size_t a = current.find_first_not_of(" \t\r\n");
    if (a != std::string::npos) {
      size_t b = current.find_last_not_of(" \t\r\n");
      out.push_back(current.substr(a, b - a + 1));
    }
    current.clear();
  };
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '-' && i + 1 < s.size() && s[i + 1] == '-') {
      while (i < s.size() && s[i] != '\n') ++i;
      // The newline stands in for the comment and keeps its neighbours apart: "a--x", newline, "b"
      // becomes "a", newline, "b".
      current += '\n';
      continue;
    }
    if (c == '\'' || c == '"') {
      // A doubled quote needs no special case: 'it''s' is copied as two adjoining pieces,
      // unchanged.
      size_t end = s.find(c, i + 1);
      if (end == std::string_view::npos) end = s.size() - 1;
      current.append(s.substr(i, end - i + 1));
      i = end;
      continue;
    }
    if (c == '$') {
      // A dollar quote: $tag$ ... $tag$.
      size_t close = s.find('$', i + 1);
      if (close != std::string_view::npos) {
        std::string_view tag = s.substr(i, close - i + 1);
        bool isTag = true;
        for (char t : tag.substr(1, tag.size() - 2))
          isTag = isTag && (std::isalnum(static_cast<unsigned char>(t)) || t == '_');
        // An empty name passes too, so $$ opens a body that only the next $$ closes.
        if (isTag) {
          size_t end = s.find(tag, close + 1);
          if (end == std::string_view::npos) end = s.size() - tag.size();
          current.append(s.substr(i, end + tag.size() - i));
          i = end + tag.size() - 1;
          continue;
        }
      }
    }
    if (c == ';') {
      flush();
      continue;
    }
    current += c;
  }
  // The last statement may lack its semicolon.
  flush();
  return out;
}

bool installSessionSchema(host::sql::qxSQLConnection& connection, std::string& message) {
  for (const auto& statement : splitSqlScript(sessionSchemaScript())) {
    host::Value r = connection.Execute(statement);
    // Only the number 1 counts as success; statements already run are not undone here.
    if (!(r.isNumber() && r.number() == 1)) {
      message = r.isText() ? r.str() : connection.cErrorMsg;
      return false;
    }
  }
  return true;
}

}  // namespace process
