// The factory of SQL pass-through connections for the data layer.
#include "host/data/sql_link.h"

#include <atomic>

namespace host::data {
namespace {

// Keeps the process-wide function that makes SQL connections and hands connect requests to it, so
// setSqlLinkFactory has to run before connectSqlLink can succeed; the check of SQL names stands
// apart.
std::atomic<SqlLinkFactory> factory{nullptr};

}  // namespace

void setSqlLinkFactory(SqlLinkFactory f) { factory.store(f); }

std::unique_ptr<SqlLink> connectSqlLink(const std::string& connect, int timeoutSeconds,
                                        int statementSeconds, std::string& message) {
  // Loaded once, so the pointer tested is the pointer called even if another thread changes the
  // factory.
  SqlLinkFactory f = factory.load();
  if (!f) {
    message = "the SQL pass-through is not available in this program";
    return nullptr;
  }
  return f(connect, timeoutSeconds, statementSeconds, message);
}

bool isPlainSqlName(const std::string& name) {
  if (name.empty() || name.size() > 63) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    // Digits are refused only in first place: t1 passes, 1t does not.
    if (!letter && !(i > 0 && c >= '0' && c <= '9')) return false;
  }
  return true;
}

}  // namespace host::data
