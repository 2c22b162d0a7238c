// ClassInfo: what the class table knows of one class — its name, base, properties and methods.
//
// A ClassInfo is built once (ClassBuilder) and immutable afterwards, so runtimes on several
// threads may read it at once. Members of the base class are copied in first, then the class's
// own, which replace base members of the same name in place; a lookup is one hash probe.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/core/error.h"
#include "host/core/ref.h"
#include "host/core/text.h"
#include "host/core/value.h"

namespace host {

class Object;

struct PropertyInfo {
  std::string name;
  std::function<Value(const Object&)> get;
  // Empty for a read-only property. Returns false with err set when the value does not fit.
  std::function<bool(Object&, const Value&, Error& err)> set;
};

struct MethodInfo {
  std::string name;
  int maxArgs = -1;  // -1: any number
  // Arguments may be written back (by-reference parameters). Returns false with err set.
  std::function<bool(Object&, std::span<Value> args, Value& result, Error& err)> call;
};

class ClassInfo {
 public:
  ClassInfo(std::string name, const ClassInfo* base);
  ClassInfo(const ClassInfo&) = delete;
  ClassInfo& operator=(const ClassInfo&) = delete;

  const std::string& name() const { return name_; }
  const ClassInfo* base() const { return base_; }
  bool derivesFrom(const ClassInfo& other) const;  // true for the class itself too
  bool derivesFrom(std::string_view className) const;

  const PropertyInfo* findProperty(std::string_view name) const;
  const MethodInfo* findMethod(std::string_view name) const;
  // Base class members first, each class's in declaration order.
  const std::vector<const PropertyInfo*>& properties() const { return propertyList_; }
  const std::vector<const MethodInfo*>& methods() const { return methodList_; }

  // Creates an instance without running Init; null for classes that cannot be created by name.
  Ref<Object> construct() const;
  bool creatable() const { return bool(factory_); }

  // Building; used by ClassBuilder before the info is published.
  void addProperty(PropertyInfo p);
  void addMethod(MethodInfo m);
  void setFactory(std::function<Ref<Object>()> f) { factory_ = std::move(f); }

 private:
  using Index = std::unordered_map<std::string, size_t, CaseInsensitiveHash, CaseInsensitiveEqual>;

  std::string name_;
  const ClassInfo* base_;
  std::vector<std::unique_ptr<PropertyInfo>> ownProperties_;
  std::vector<std::unique_ptr<MethodInfo>> ownMethods_;
  std::vector<const PropertyInfo*> propertyList_;
  std::vector<const MethodInfo*> methodList_;
  Index propertyIndex_, methodIndex_;
  std::function<Ref<Object>()> factory_;
};

}  // namespace host
