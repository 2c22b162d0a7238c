// Objects: member access through the class table and dynamic properties.
#include "host/core/object.h"

#include "host/core/class_builder.h"

namespace host {

// Resolves members by name at run time. Reads and writes try the class's declared properties first
// and the object's own dynamic ones second, while methods come from the class alone. The functions
// that add names refuse those of declared properties, since a dynamic value under such a name
// could never be reached. Failures are reported through a status and, where the caller passed one,
// an Error.
const ClassInfo& Object::staticClassInfo() {
  static const ClassInfo& info =
      ClassBuilder<Object>::build("Object", nullptr, [](ClassBuilder<Object>&) {});
  return info;
}

bool Object::getProperty(std::string_view name, Value& out) const {
  if (const PropertyInfo* p = classInfo().findProperty(name)) {
    out = p->get(*this);
    return true;
  }
  if (const Value* v = dynamic_.find(name)) {
    out = *v;
    return true;
  }
  // Here out keeps whatever value it had before the call.
  return false;
}

CallStatus Object::setProperty(std::string_view name, const Value& v, Error* err) {
  if (const PropertyInfo* p = classInfo().findProperty(name)) {
    Error local;
    Error& e = err ? *err : local;
    // An empty setter marks the property read-only, and calling it would throw.
    if (!p->set) {
      e = makeError(kErrTypeMismatch);
      e.message = "Property " + p->name + " is read-only.";
      e.details = p->name;
      return CallStatus::Failed;
    }
    return p->set(*this, v, e) ? CallStatus::Ok : CallStatus::Failed;
  }
  // Assignment changes an existing dynamic property but never creates one; that takes addProperty
  // or addMember.
  if (Value* slot = dynamic_.find(name)) {
    *slot = v;
    return CallStatus::Ok;
  }
  if (err) *err = makeError(kErrMemberNotFound, name);
  return CallStatus::NoSuchMember;
}

bool Object::hasProperty(std::string_view name) const {
  return classInfo().findProperty(name) || dynamic_.find(name);
}

bool Object::hasMethod(std::string_view name) const { return classInfo().findMethod(name); }

CallStatus Object::callMethod(std::string_view name, std::span<Value> args, Value& result,
                              Error* err) {
  Error local;
  Error& e = err ? *err : local;
  const MethodInfo* m = classInfo().findMethod(name);
  if (!m) {
    e = makeError(kErrMemberNotFound, name);
    return CallStatus::NoSuchMember;
  }
  // A negative maxArgs skips the check. Too few arguments are not caught here, so the method must
  // look at args.size() itself.
  if (m->maxArgs >= 0 && args.size() > size_t(m->maxArgs)) {
    e = makeError(kErrInvalidArgument);
    e.details = m->name + " takes at most " + std::to_string(m->maxArgs) + " arguments";
    return CallStatus::Failed;
  }
  // The object stays alive for the call even if the method drops the last outside reference.
  Ref<Object> keep(this);
  return m->call(*this, args, result, e) ? CallStatus::Ok : CallStatus::Failed;
}

std::vector<std::string> Object::propertyNames() const {
  std::vector<std::string> names;
  const auto& props = classInfo().properties();
  names.reserve(props.size() + dynamic_.size());
  // Declared names come first in class order, then the dynamic ones by index.
  for (const PropertyInfo* p : props) names.push_back(p->name);
  for (size_t i = 0; i < dynamic_.size(); ++i) names.push_back(dynamic_.nameAt(i));
  return names;
}

bool Object::addProperty(std::string_view name, Value v) {
  // Unlike addMember, this does not refuse a name that is already dynamic or belongs to a method.
  if (name.empty() || classInfo().findProperty(name)) return false;
  dynamic_.set(name, std::move(v));
  return true;
}

bool Object::addMember(std::string_view name, const Ref<Object>& child, Error& err) {
  if (name.empty() || hasProperty(name) || hasMethod(name)) {
    err = makeError(kErrInvalidArgument);
    err.details = "a member named " + std::string(name) + " exists already";
    return false;
  }
  dynamic_.set(name, Value(child));
  return true;
}

// Looks only at dynamic entries, so a declared property cannot be removed.
bool Object::removeProperty(std::string_view name) { return dynamic_.remove(name); }

Value Object::get(std::string_view name) const {
  Value v;
  // The result is ignored, so an unknown name yields a default Value and cannot be told from a
  // property holding one; use getProperty where that matters.
  getProperty(name, v);
  return v;
}

HOST_DEFINE_CLASS(Empty, "Empty")
void Empty::describe(ClassBuilder<Empty>&) {}

HOST_DEFINE_CLASS(Custom, "Custom")
void Custom::describe(ClassBuilder<Custom>&) {}

}  // namespace host
