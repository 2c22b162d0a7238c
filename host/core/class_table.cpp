// Class registration and creation by name.
#include "host/core/class_table.h"

#include <mutex>

namespace host {

// Maps class names to their descriptions and creates objects from them. Creation looks the name
// up, checks that the class has a factory, constructs the object and then runs its Init; the first
// step to fail fills the error and ends with a null reference. The table stores pointers, so a
// description must outlive it.
ClassTable::ClassTable() {
  add(Object::staticClassInfo());
  add(Empty::staticClassInfo());
  add(Custom::staticClassInfo());
}

ClassTable& ClassTable::global() {
  static ClassTable table;
  return table;
}

void ClassTable::add(const ClassInfo& info) {
  std::unique_lock lock(mutex_);
  classes_[info.name()] = &info;
}

const ClassInfo* ClassTable::find(std::string_view name) const {
  std::shared_lock lock(mutex_);
  auto it = classes_.find(name);
  return it == classes_.end() ? nullptr : it->second;
}

std::vector<const ClassInfo*> ClassTable::all() const {
  std::shared_lock lock(mutex_);
  std::vector<const ClassInfo*> out;
  out.reserve(classes_.size());
  for (const auto& [name, info] : classes_) out.push_back(info);
  return out;
}

bool runInit(Object& object, std::span<Value> args, Error* err) {
  // Having no Init counts as success, and the arguments are then ignored.
  if (!object.hasMethod("Init")) return true;
  Value result;
  Error local;
  Error& e = err ? *err : local;
  if (object.callMethod("Init", args, result, &e) != CallStatus::Ok) return false;
  // Only a logical false refuses the object; a result of another type lets it through.
  if (result.isLogical() && !result.logical()) {
    e = makeError(kErrInvalidArgument);
    e.message = "Init of class " + std::string(object.className()) + " refused the object.";
    return false;
  }
  return true;
}

Ref<Object> createObject(std::string_view className, std::span<Value> args, Error* err) {
  Error local;
  // Binding to a local error lets the code below write e even when the caller passed null.
  Error& e = err ? *err : local;
  const ClassInfo* info = ClassTable::global().find(className);
  if (!info) {
    e = makeError(kErrFileNotFound, className);
    e.message = "Class definition " + upper(className) + " is not found.";
    return {};
  }
  if (!info->creatable()) {
    e = makeError(kErrInvalidArgument);
    e.message = "Class " + info->name() + " cannot be created by name.";
    return {};
  }
  Ref<Object> o = info->construct();
  if (!runInit(*o, args, &e)) return {};
  return o;
}

}  // namespace host
