// Objects of script classes: members from the class chain, the native base and dynamic
// properties.
#include "host/lang/script_object.h"

#include "host/core/text.h"
#include "host/lang/interp.h"

namespace host::lang {

// Answers property and method requests from the script side first, then from the native object if
// there is one. Properties come from the dynamic map and methods from the class chain, whose first
// entry wins. The chain must not be empty, because className and Destroy use its front. It holds
// bare pointers, while keep_ shares ownership of the programs handed in with it. The native object
// points back to this one through setOuter from construction until destruction.
ScriptObject::ScriptObject(std::vector<const ScriptClass*> chain,
                           std::vector<std::shared_ptr<Program>> keep, Ref<Object> native)
    : chain_(std::move(chain)), keep_(std::move(keep)), native_(std::move(native)) {
  if (native_) native_->setOuter(this);
}

// The native object is reference counted and may outlive this one, so its back pointer is cleared
// first.
ScriptObject::~ScriptObject() {
  if (native_) native_->setOuter(nullptr);
}

// isScriptObject compares this object's address, so one instance must serve all script objects. It
// is never freed, which keeps the address valid until the program ends.
const ClassInfo* const ScriptObject::kMarker = new ClassInfo("Custom", &Custom::staticClassInfo());

// Fallback for when the exact comparison at the hint fails: a linear scan without regard to case.
// With properties A, B, C and hint 0, looking up C sets the hint to 2, so the next lookup hits at
// once. A miss leaves the hint alone.
Value* findScriptPropertySlow(ScriptObject& o, std::string_view name, size_t& hint) {
  PropertyMap& pm = o.dynamicProperties();
  for (size_t i = 0; i < pm.size(); ++i) {
    if (iequals(pm.nameAt(i), name)) {
      hint = i;
      return &pm.valueAt(i);
    }
  }
  return nullptr;
}

std::string_view ScriptObject::className() const {
  // Member override entries are passed over, so the name reported is that of the first real class;
  // the front is used only if there is none.
  for (const ScriptClass* c : chain_)
    if (!c->isMemberOverride) return c->written;
  return chain_.front()->written;
}

bool ScriptObject::isA(std::string_view name) const {
  for (const ScriptClass* c : chain_)
    if (!c->isMemberOverride && iequals(c->name, name)) return true;
  if (native_) return native_->isA(name);
  return Custom::isA(name);
}

bool ScriptObject::getProperty(std::string_view name, Value& out) const {
  // The dynamic map is searched first, so a property named Class or BaseClass there hides the
  // built-in answer.
  if (const Value* v = dynamicProperties().find(name)) {
    out = *v;
    return true;
  }
  if (iequals(name, "Class")) {
    out = Value(std::string(className()));
    return true;
  }
  if (iequals(name, "BaseClass")) {
    // A native base may name its own base class (a form model's list view is an OLE control).
    if (native_ && native_->getProperty("BaseClass", out)) return true;
    out = Value(native_ ? std::string(native_->className()) : std::string("Custom"));
    return true;
  }
  return native_ && native_->getProperty(name, out);
}

CallStatus ScriptObject::setProperty(std::string_view name, const Value& v, Error* err) {
  // Only a property already in the map is assigned here; an unknown name goes to the native object
  // or fails, and is never added.
  if (Value* slot = dynamicProperties().find(name)) {
    *slot = v;
    return CallStatus::Ok;
  }
  if (native_) return native_->setProperty(name, v, err);
  if (err) *err = langError(kErrMemberNotFound, upper(name));
  return CallStatus::NoSuchMember;
}

bool ScriptObject::hasProperty(std::string_view name) const {
  return dynamicProperties().find(name) || (native_ && native_->hasProperty(name));
}

const Routine* ScriptObject::findMethod(std::string_view upperName, size_t from,
                                        const ScriptClass** owner) const {
  // A start of 1 skips the most derived class and finds the method it overrides. A start past the
  // end finds nothing, and owner is written only on a hit.
  for (size_t i = from; i < chain_.size(); ++i) {
    auto it = chain_[i]->methods.find(upperName);
    if (it != chain_[i]->methods.end()) {
      if (owner) *owner = chain_[i];
      return it->second.get();
    }
  }
  return nullptr;
}

// A result of 0 means either the first class or one that is not in the chain.
size_t ScriptObject::indexOf(const ScriptClass* cls) const {
  for (size_t i = 0; i < chain_.size(); ++i)
    if (chain_[i] == cls) return i;
  return 0;
}

bool ScriptObject::hasMethod(std::string_view name) const {
  return findMethod(upper(name)) || (native_ && native_->hasMethod(name));
}

CallStatus ScriptObject::callMethod(std::string_view name, std::span<Value> args, Value& result,
                                    Error* err) {
  const ScriptClass* owner = nullptr;
  if (const Routine* r = findMethod(upper(name), 0, &owner)) {
    Runtime* rt = Runtime::current();
    // A script method without a current runtime fails here; it does not fall through to a native
    // method of the same name.
    if (!rt) {
      if (err) *err = langError(kErrInvalidArgument, "no runtime to run a script method");
      return CallStatus::Failed;
    }
    Interp& x = interpOf(*rt);
    std::vector<ArgValue> av;
    av.reserve(args.size());
    for (Value& a : args) av.push_back({a, {}});
    Error e;
    // This reference keeps the object alive during the call, even if the script drops the last
    // other one.
    Ref<Object> self(this);
    bool ok = guarded(e, [&] { result = x.callRoutine(*r, av, self, owner); });
    if (!ok) {
      if (err) *err = std::move(e);
      return CallStatus::Failed;
    }
    return CallStatus::Ok;
  }
  if (native_) return native_->callMethod(name, args, result, err);
  if (err) *err = langError(kErrMemberNotFound, upper(name));
  return CallStatus::NoSuchMember;
}

std::vector<std::string> ScriptObject::propertyNames() const {
  std::vector<std::string> names;
  // Native names come first and nothing is filtered, so a name present on both sides is listed
  // twice.
  if (native_) names = native_->propertyNames();
  for (size_t i = 0; i < dynamicProperties().size(); ++i)
    names.push_back(dynamicProperties().nameAt(i));
  return names;
}

bool ScriptObject::addMember(std::string_view name, const Ref<Object>& child, Error& err) {
  // With a native base the child is added there, not to this object.
  if (native_) return native_->addMember(name, child, err);
  return Custom::addMember(name, child, err);
}

void ScriptObject::Destroy() {
  Runtime* rt = Runtime::current();
  // Without a runtime or a DESTROY method in the chain there is nothing to run.
  if (!rt || !findMethod("DESTROY")) return;
  interpOf(*rt).runDestroy(*this, chain_.front());
}

}  // namespace host::lang
