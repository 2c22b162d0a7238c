// Shared helpers of the drivers and the choice of driver.
#include "host/sql/sql_driver.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "host/core/class_builder.h"
#include "host/core/text.h"
#include "host/data/field.h"

namespace host::sql {

// Defined in the drivers' own sources; declaring them here lets connect() choose between them
// without including either database library.
std::unique_ptr<SqlDriver> connectPostgres(const std::string& connect, std::string& message);
std::unique_ptr<SqlDriver> connectSqlite(const std::string& path, std::string& message);

// The trimmed string's shape decides: a "sqlite:" prefix in either case comes first, then a bare
// file name ending in .db or .sqlite, and whatever is left goes to PostgreSQL.
std::unique_ptr<SqlDriver> SqlDriver::connect(const std::string& connect, std::string& message) {
  std::string c(trim(connect));
  if (istartsWith(c, "sqlite:")) {
    std::string path = c.substr(7);
    if (path.rfind("//", 0) == 0) path = path.substr(2);
    return connectSqlite(path, message);
  }
  std::string low = lower(c);
  auto ends = [&](const char* e) {
    return low.size() > std::strlen(e) &&
           low.compare(low.size() - std::strlen(e), std::strlen(e), e) == 0;
  };
  // An '=' marks a keyword string, so "dbname=x.db" still goes to PostgreSQL despite its ending.
  if (c.find('=') == std::string::npos && (ends(".db") || ends(".sqlite")))
    return connectSqlite(c, message);
  return connectPostgres(c, message);
}

std::optional<std::string> parameterText(const Value& v) {
  switch (v.type()) {
    case Type::Null:
      return std::nullopt;
    case Type::Logical:
      return std::string(v.logical() ? "true" : "false");
    case Type::Date:
      // An empty date is sent as null, whereas an empty character value below stays an empty
      // string.
      if (v.date().empty()) return std::nullopt;
      return data::dateText(v.date());
    case Type::DateTime:
      if (v.dateTime().empty()) return std::nullopt;
      return data::dateTimeText(v.dateTime());
    case Type::Character:
    case Type::Memo:
      return v.str();
    default:
      if (v.isNumber()) return formatNumber(v.number(), v.decimals());
      return v.text();
  }
}

// A single pass that copies quoted runs and comments whole and rewrites the rest. Each branch
// leaves i on the last character it consumed, because the loop's own ++i steps past it.
std::string numberPlaceholders(const std::string& sql) {
  std::string out;
  int n = 0;
  for (size_t i = 0; i < sql.size(); ++i) {
    char c = sql[i];
    if (c == '\'' || c == '"') {
      size_t end = i + 1;
      while (end < sql.size()) {
        if (sql[end] == c) {
          // A doubled quote is an escaped one and does not close the run: in 'it''s ?' both middle
          // quotes are skipped together, so the ? stays text.
          if (end + 1 < sql.size() && sql[end + 1] == c) {
            end += 2;
            continue;
          }
          break;
        }
        ++end;
      }
      // With no closing quote, end equals sql.size(); append stops at the end of the string and
      // the loop finishes.
      out.append(sql, i, end - i + 1);
      i = end;
    } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
      size_t end = sql.find('\n', i);
      if (end == std::string::npos) end = sql.size() - 1;
      out.append(sql, i, end - i + 1);
      i = end;
    } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
      size_t end = sql.find("*/", i + 2);
      // find gives the position of '*', so one more takes in the '/'. An unclosed comment runs to
      // the last character.
      end = end == std::string::npos ? sql.size() - 1 : end + 1;
      out.append(sql, i, end - i + 1);
      i = end;
    } else if (c == '?') {
      // ?N names parameter N (and later plain ones follow it), as SQLite numbers them.
      size_t digits = i + 1;
      while (digits < sql.size() && std::isdigit(static_cast<unsigned char>(sql[digits]))) ++digits;
      if (digits > i + 1) {
        int named = std::atoi(sql.substr(i + 1, digits - i - 1).c_str());
        // n holds the highest number so far, so a ?1 after ?12 does not lower it and the next
        // plain ? becomes $13.
        n = std::max(n, named);
        out += "$" + std::to_string(named);
        i = digits - 1;
      } else {
        out += "$" + std::to_string(++n);
      }
    } else {
      out += c;
    }
  }
  return out;
}

// Needs an entry in known for each field and a value for each field in every row. One text value
// makes the whole column text, whatever numbers it also holds.
void inferFields(ResultSet& rs, const std::vector<bool>& known) {
  for (size_t c = 0; c < rs.fields.size(); ++c) {
    if (known[c]) continue;
    data::FieldDef& f = rs.fields[c];
    size_t width = 1;
    bool text = false, number = false;
    int decimals = 0;
    for (const auto& row : rs.rows) {
      const Value& v = row[c];
      if (v.isText())
        text = true, width = std::max(width, v.str().size());
      else if (v.isNumber())
        number = true, decimals = std::max(decimals, v.decimals());
    }
    // A column with no rows or only nulls has neither flag set and becomes Character of width 1.
    if (text || !number) {
      f.type = width > 254 ? Type::Memo : Type::Character;
      f.width = int(width);
    } else {
      f.type = Type::Numeric;
      f.width = 20;
      f.decimals = std::min(decimals, 18);
    }
    f.nullable = true;
    for (auto& row : rs.rows)
      if (f.type == Type::Character && row[c].isNumber()) row[c] = Value(row[c].text());
  }
}

}  // namespace host::sql
