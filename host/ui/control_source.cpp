// Control sources: table fields through the data session, object properties by name, variables.
#include "host/ui/control_source.h"

#include <string>

#include "host/core/runtime.h"
#include "host/core/text.h"
#include "host/data/cursor.h"
#include "host/data/data_session.h"
#include "host/lang/lang.h"
#include "host/ui/control.h"

namespace host::ui {
namespace {

// Resolves a ControlSource string to the place it names and reads or writes there. Both entry
// points try the same order: a table field through findField, then an object property whose owner
// pathBase finds, and last an expression when reading or an existing variable when writing. A
// matching field of an open table therefore wins over an object or variable of the same name. Both
// need a current Runtime and return false without one.
struct FieldRef {
  data::Cursor* table = nullptr;
  std::string field;
};

// The table field a source names, when it names one.
FieldRef findField(Runtime& rt, std::string_view source) {
  // A null table in the result means the source is not a field, and the callers go on to its next
  // possible meaning.
  FieldRef ref;
  data::DataSession& session = data::dataSession(rt);
  size_t dot = source.find('.');
  if (dot == std::string_view::npos) {
    data::Cursor* current = session.current();
    if (current && current->fieldIndex(source) >= 0) ref = {current, std::string(source)};
    return ref;
  }
  // A field has at most one dot; two or more, as in THISFORM.oData.cName, can only be an object
  // path.
  if (source.find('.', dot + 1) != std::string_view::npos) return ref;
  std::string_view alias = source.substr(0, dot), field = source.substr(dot + 1);
  // The prefix M. marks a variable, so no table is looked up under that alias.
  if (iequals(alias, "M")) return ref;
  data::Cursor* table = session.find(alias);
  if (table && table->fieldIndex(field) >= 0) ref = {table, std::string(field)};
  return ref;
}

// The object before the last dot of an object path, from THISFORM, THIS or an expression.
Ref<Object> pathBase(Control& control, Runtime& rt, std::string_view path, Error& err) {
  size_t first = path.find('.');
  std::string_view head = path.substr(0, first);
  Ref<Object> at;
  if (iequals(head, "THISFORM")) {
    at = Ref<Object>(&control.top());
  } else if (iequals(head, "THIS")) {
    at = Ref<Object>(&control.outer());
  } else {
    Value v;
    // With any other head the language evaluates the whole path at once, and the walk below is not
    // used.
    if (!lang::evaluate(rt, path, v, err)) return {};
    if (!v.isObject()) {
      err = makeError(kErrInvalidArgument);
      err.details = "ControlSource " + std::string(path) + " is not an object";
      return {};
    }
    return v.object();
  }
  std::string_view rest =
      first == std::string_view::npos ? std::string_view() : path.substr(first + 1);
  // For THISFORM.oData.cName the callers pass THISFORM.oData, so one step is taken, to oData. For
  // THISFORM.Caption nothing is left to walk and the form itself is returned.
  while (!rest.empty()) {
    size_t dot = rest.find('.');
    std::string_view name = rest.substr(0, dot);
    Value v;
    if (!at->getProperty(name, v) || !v.isObject()) {
      err = makeError(kErrMemberNotFound);
      err.details = std::string(name);
      return {};
    }
    at = v.object();
    rest = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
  }
  return at;
}

}  // namespace

bool readControlSource(Control& control, std::string_view source, Value& out, Error& err) {
  Runtime* rt = Runtime::current();
  if (!rt) {
    err = makeError(kErrInvalidArgument);
    err.details = "no runtime to read ControlSource " + std::string(source);
    return false;
  }
  if (FieldRef f = findField(*rt, source); f.table) return f.table->field(f.field, out, err);
  size_t last = source.rfind('.');
  // A lone m before the last dot is the variable prefix, not an object. The last dot is at 1 in
  // m.cName, which skips this branch, but at 4 in oRec.cName and at 6 in m.oRec.cName, which both
  // take it.
  if (last != std::string_view::npos && !(last == 1 && (source[0] == 'm' || source[0] == 'M'))) {
    Ref<Object> base = pathBase(control, *rt, source.substr(0, last), err);
    if (!base) return false;
    if (base->getProperty(source.substr(last + 1), out)) return true;
    err = makeError(kErrMemberNotFound);
    err.details = std::string(source.substr(last + 1));
    return false;
  }
  return lang::evaluate(*rt, source, out, err);
}

bool writeControlSource(Control& control, std::string_view source, const Value& v, Error& err) {
  Runtime* rt = Runtime::current();
  if (!rt) {
    err = makeError(kErrInvalidArgument);
    err.details = "no runtime to write ControlSource " + std::string(source);
    return false;
  }
  if (FieldRef f = findField(*rt, source); f.table) {
    if (f.table->eof()) {
      err = makeError(kErrInvalidArgument);
      err.details = "no current record to write " + std::string(source);
      return false;
    }
    return f.table->replace(f.field, v, err);
  }
  size_t last = source.rfind('.');
  if (last != std::string_view::npos && !(last == 1 && (source[0] == 'm' || source[0] == 'M'))) {
    Ref<Object> base = pathBase(control, *rt, source.substr(0, last), err);
    if (!base) return false;
    return base->setProperty(source.substr(last + 1), v, &err) == CallStatus::Ok;
  }
  // A dot that gets this far belongs to the m. prefix, so two characters are dropped and m.cName
  // becomes cName. The variable must exist already; writing does not create it.
  std::string name(last == std::string_view::npos ? source : source.substr(2));
  Variable* var = rt->find(name);
  if (!var) {
    err = makeError(kErrVariableNotFound);
    err.details = name;
    return false;
  }
  var->value = v;
  return true;
}

}  // namespace host::ui
