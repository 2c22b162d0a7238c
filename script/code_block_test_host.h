// A small stand-in for the host language in code block tests: it evaluates literals (.T. .F.
// numbers, quoted texts), variables it was given, .NOT. and one comparison (= == <> # < > <= >=).
// Names listed as broken answer 'L' to the type inquiry but fail when evaluated, so the
// capture of a host failure can be shown.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/error.h"
#include "host/core/text.h"
#include "host/core/value.h"
#include "script/code_block_host.h"

namespace varnex::testing {

class TestHost final : public CodeBlockHost {
 public:
  std::map<std::string, host::Value, std::less<>> variables;  // names in upper case
  std::set<std::string, std::less<>> broken;                  // names in upper case
  std::vector<std::string> evaluated;                         // every evaluate() call's text

  char typeOf(std::string_view expression) override {
    std::string name = host::upper(host::trim(expression));
    if (broken.count(name)) return 'L';
    host::Value v;
    return value(expression, v) ? v.code() : 'U';
  }

  bool evaluate(std::string_view expression, host::Value& result, host::Error& error) override {
    evaluated.emplace_back(expression);
    std::string name = host::upper(host::trim(expression));
    if (broken.count(name) || !value(expression, result)) {
      error = host::makeError(host::kErrVariableNotFound, name);
      error.message = "Variable '" + name + "' is not found.";
      return false;
    }
    return true;
  }

 private:
  bool value(std::string_view expression, host::Value& out) const {
    std::string_view e = host::trim(expression);
    if (e.empty()) return false;
    if (host::istartsWith(e, ".NOT.") || e.front() == '!') {
      host::Value inner;
      if (!value(e.substr(e.front() == '!' ? 1 : 5), inner) || !inner.isLogical()) return false;
      out = host::Value(!inner.logical());
      return true;
    }
    for (std::string_view op : {"==", "<>", "<=", ">=", "=", "#", "<", ">"}) {
      size_t at = e.find(op);
      if (at == std::string_view::npos || at == 0) continue;
      host::Value left, right;
      if (!value(e.substr(0, at), left) || !value(e.substr(at + op.size()), right)) return false;
      host::Order order =
          op == "==" ? host::compareExactly(left, right) : host::compare(left, right, false);
      if (order == host::Order::Mismatch || order == host::Order::Null) return false;
      bool r = (op == "=" || op == "==")   ? order == host::Order::Equal
               : (op == "<>" || op == "#") ? order != host::Order::Equal
               : op == "<"                 ? order == host::Order::Less
               : op == ">"                 ? order == host::Order::Greater
               : op == "<="                ? order != host::Order::Greater
                                           : order != host::Order::Less;
      out = host::Value(r);
      return true;
    }
    if (host::iequals(e, ".T.")) return out = host::Value(true), true;
    if (host::iequals(e, ".F.")) return out = host::Value(false), true;
    if (e.size() >= 2 && (e.front() == '"' || e.front() == '\'') && e.back() == e.front()) {
      out = host::Value(e.substr(1, e.size() - 2));
      return true;
    }
    if ((e.front() >= '0' && e.front() <= '9') || e.front() == '-') {
      int decimals = 0;
      out = host::Value(host::parseNumber(e, &decimals), decimals);
      return true;
    }
    auto it = variables.find(host::upper(e));
    if (it == variables.end()) return false;
    out = it->second;
    return true;
  }
};

}  // namespace varnex::testing
