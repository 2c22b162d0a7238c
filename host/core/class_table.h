// The class table: native classes by name, for CREATEOBJECT and for scripts.
#pragma once

#include <shared_mutex>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/core/class_info.h"
#include "host/core/error.h"
#include "host/core/object.h"
#include "host/core/ref.h"

namespace host {

// One table for the program. Classes are added at start-up (the loader); adding is safe from
// several threads and idempotent, lookups take a shared lock.
class ClassTable {
 public:
  static ClassTable& global();

  void add(const ClassInfo& info);
  template <class T>
  void add() {
    add(T::staticClassInfo());
  }
  const ClassInfo* find(std::string_view name) const;
  std::vector<const ClassInfo*> all() const;

 private:
  ClassTable();
  mutable std::shared_mutex mutex_;
  std::unordered_map<std::string, const ClassInfo*, CaseInsensitiveHash, CaseInsensitiveEqual>
      classes_;
};

// Runs an object's Init with the arguments, if its class has one. False (with err set) when
// Init fails or returns .F.; the object is then not to be used.
bool runInit(Object& object, std::span<Value> args, Error* err);

// Creates an object of a registered native class by name, without regard to case, and runs its
// Init with args. Null with err set when the class is unknown, cannot be created, or Init fails
// or returns .F.
Ref<Object> createObject(std::string_view className, std::span<Value> args = {},
                         Error* err = nullptr);

}  // namespace host
