// host::Object: reference-counted objects with members reached by name.
//
// Every object has the members of its class (ClassInfo, from the class table) and dynamic
// properties added at run time (ADDPROPERTY; record objects and empty objects consist of those).
// Names are matched without regard to case; properties are listed in declaration order, class
// members first. Objects live on the heap and are held by Ref; the last release runs Destroy()
// while the object is still whole, then deletes it.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/class_info.h"
#include "host/core/error.h"
#include "host/core/property_map.h"
#include "host/core/ref.h"
#include "host/core/value.h"

namespace host {

template <class T>
class ClassBuilder;

enum class CallStatus { Ok, NoSuchMember, Failed };

// Declares the class-table plumbing inside a native class: its ClassInfo and its describe hook,
// defined in the .cpp with HOST_DEFINE_CLASS.
#define HOST_CLASS(Self, Base)                                                      \
 public:                                                                            \
  using HostBase = Base;                                                            \
  static const ::host::ClassInfo& staticClassInfo();                                \
  const ::host::ClassInfo& classInfo() const override { return staticClassInfo(); } \
  static void describe(::host::ClassBuilder<Self>& c);

class Object : public RefCounted {
 public:
  Object() = default;
  ~Object() override = default;

  static const ClassInfo& staticClassInfo();
  virtual const ClassInfo& classInfo() const { return staticClassInfo(); }
  // The class name scripts see; script-defined classes answer their own.
  virtual std::string_view className() const { return classInfo().name(); }
  virtual bool isA(std::string_view className) const { return classInfo().derivesFrom(className); }

  // Members by name. Script-defined classes override these to add their own members.
  virtual bool getProperty(std::string_view name, Value& out) const;
  // NoSuchMember when neither the class nor the dynamic properties have the name.
  virtual CallStatus setProperty(std::string_view name, const Value& v, Error* err = nullptr);
  virtual bool hasProperty(std::string_view name) const;
  virtual bool hasMethod(std::string_view name) const;
  virtual CallStatus callMethod(std::string_view name, std::span<Value> args, Value& result,
                                Error* err = nullptr);
  virtual std::vector<std::string> propertyNames() const;

  // Dynamic properties. addProperty overwrites the value of an existing dynamic property and
  // fails when a class property has the name.
  bool addProperty(std::string_view name, Value v = {});
  bool removeProperty(std::string_view name);
  PropertyMap& dynamicProperties() { return dynamic_; }
  const PropertyMap& dynamicProperties() const { return dynamic_; }

  // ADD OBJECT and AddObject: makes child a member named name. Here a dynamic property holds
  // it; containers of the form model keep it among their objects. False with err set when the
  // name is taken.
  virtual bool addMember(std::string_view name, const Ref<Object>& child, Error& err);
  // A script object built on this native object (a script class derived from its class)
  // announces itself, and null when it goes: the native object can then hand out the object
  // scripts see (a form model's Parent and Objects) and reach the script's overrides of the
  // hooks it calls by name. Not owned; objects that need neither ignore it.
  virtual void setOuter(Object* outer) { (void)outer; }

  // Convenience for C++ callers: the property's value, or .F. when absent.
  Value get(std::string_view name) const;

  // The Destroy event, run once on the last release.
  virtual void Destroy() {}

 protected:
  void lastReleased() noexcept override { Destroy(); }

 private:
  PropertyMap dynamic_;
};

// An object with no members of its own: dynamic properties only (record objects, SCATTER NAME).
class Empty : public Object {
  HOST_CLASS(Empty, Object)
};

// The usual base of script classes.
class Custom : public Object {
  HOST_CLASS(Custom, Object)
};

}  // namespace host
