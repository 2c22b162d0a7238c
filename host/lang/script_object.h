// Objects of classes defined in script code (DEFINE CLASS).
//
// Properties live in the object's dynamic map; methods come from the script classes of the
// chain, most derived first. A chain that ends in a registered native class (other than Custom
// or Empty) carries an instance of that class, to which the native members are forwarded.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "host/core/object.h"
#include "host/lang/ast.h"

namespace host::lang {

class ScriptObject final : public Custom {
  static const ClassInfo* const kMarker;

 public:
  ScriptObject(std::vector<const ScriptClass*> chain, std::vector<std::shared_ptr<Program>> keep,
               Ref<Object> native);

  // A class info of its own marks script objects (see isScriptObject); members come from the
  // chain, not from it.
  static const ClassInfo& markerInfo() { return *kMarker; }
  const ClassInfo& classInfo() const override { return *kMarker; }
  std::string_view className() const override;
  bool isA(std::string_view className) const override;
  bool getProperty(std::string_view name, Value& out) const override;
  CallStatus setProperty(std::string_view name, const Value& v, Error* err = nullptr) override;
  bool hasProperty(std::string_view name) const override;
  bool hasMethod(std::string_view name) const override;
  CallStatus callMethod(std::string_view name, std::span<Value> args, Value& result,
                        Error* err = nullptr) override;
  std::vector<std::string> propertyNames() const override;
  void Destroy() override;

  // The script method of that name (upper-cased) from class index `from` of the chain on;
  // sets owner to the class that defines it.
  const Routine* findMethod(std::string_view upperName, size_t from = 0,
                            const ScriptClass** owner = nullptr) const;
  size_t indexOf(const ScriptClass* cls) const;
  const std::vector<const ScriptClass*>& chain() const { return chain_; }
  const Ref<Object>& native() const { return native_; }

 private:
  std::vector<const ScriptClass*> chain_;
  std::vector<std::shared_ptr<Program>> keep_;
  Ref<Object> native_;
};

inline bool isScriptObject(const Object& o) { return &o.classInfo() == &ScriptObject::markerInfo(); }

Value* findScriptPropertySlow(ScriptObject& o, std::string_view upperName, size_t& hint);

// The dynamic property of a script object by upper-cased name, starting the search at hint (and
// updating it); nullptr when absent. Class properties are stored upper-cased, so the usual hit
// is one exact comparison at the hint.
inline Value* findScriptProperty(ScriptObject& o, std::string_view upperName, size_t& hint) {
  PropertyMap& pm = o.dynamicProperties();
  if (hint < pm.size() && std::string_view(pm.nameAt(hint)) == upperName) return &pm.valueAt(hint);
  return findScriptPropertySlow(o, upperName, hint);
}

}  // namespace host::lang
