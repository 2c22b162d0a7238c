// Objects of classes defined in script code (DEFINE CLASS).
//
// Properties live in the object's dynamic map; methods come from the script classes of the
// chain, most derived first. A chain that ends in a registered native class (other than Custom
// or Empty) carries an instance of that class, to which the native members are forwarded.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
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
  ~ScriptObject() override;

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
  bool addMember(std::string_view name, const Ref<Object>& child, Error& err) override;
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

inline bool isScriptObject(const Object& o) {
  return &o.classInfo() == &ScriptObject::markerInfo();
}

// Byte equality of two names, the usual short ones without a call: a std::string's buffer
// always holds at least 15 bytes (its small-string buffer) or its heap block, so the first 8 are
// readable whatever the length; those past the end are masked off.
inline bool sameShortName(const std::string& a, const std::string& b) {
  size_t n = a.size();
  if (n != b.size()) return false;
  if constexpr (std::endian::native == std::endian::little) {
    if (n <= 8 && a.capacity() >= 8 && b.capacity() >= 8) {
      uint64_t x, y;
      std::memcpy(&x, a.data(), 8);
      std::memcpy(&y, b.data(), 8);
      uint64_t mask = n == 8 ? ~uint64_t(0) : ((uint64_t(1) << (8 * n)) - 1);
      return ((x ^ y) & mask) == 0;
    }
  }
  return std::memcmp(a.data(), b.data(), n) == 0;
}

Value* findScriptPropertySlow(ScriptObject& o, std::string_view upperName, size_t& hint);

// The dynamic property of a script object by upper-cased name, starting the search at hint (and
// updating it); nullptr when absent. Class properties are stored upper-cased, so the usual hit
// is one exact comparison at the hint.
inline Value* findScriptProperty(ScriptObject& o, const std::string& upperName, size_t& hint) {
  PropertyMap& pm = o.dynamicProperties();
  if (hint < pm.size() && sameShortName(pm.nameAt(hint), upperName)) return &pm.valueAt(hint);
  return findScriptPropertySlow(o, upperName, hint);
}

}  // namespace host::lang
