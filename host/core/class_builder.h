// ClassBuilder: registers a native class's properties and methods with typed glue.
//
// Arguments arrive as host values and are converted to the C++ parameter types: texts to
// std::string, numbers to integers and doubles, logicals to bool, objects to Ref<T>; a missing
// argument, .F. or .NULL. passed for a non-logical parameter gives that parameter's default.
// Non-const reference parameters (std::string&, Value&) are written back to the argument, so a
// caller that passed a variable by reference sees the result. A conversion that fails, or more
// arguments than the method takes, is error 11.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "host/core/class_info.h"
#include "host/core/object.h"

namespace host {

namespace glue {

template <class T>
struct IsRef : std::false_type {};
template <class T>
struct IsRef<Ref<T>> : std::true_type {
  using Target = T;
};

// Decimals of a double returned to scripts: the fewest (up to 6) that show it exactly.
inline int naturalDecimals(double d) {
  for (int n = 0; n < 6; ++n) {
    double p = std::pow(10.0, n);
    if (std::fabs(std::round(d * p) - d * p) < 1e-9) return n;
  }
  return 6;
}

inline bool notGiven(const Value& v) { return v.isNull() || (v.isLogical() && !v.logical()); }

// Converts a host value to C++ type T; false when it has no such reading.
template <class T>
bool fromValue(const Value& v, T& out) {
  using U = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<U, Value>) {
    out = v;
    return true;
  } else if constexpr (std::is_same_v<U, bool>) {
    if (v.isNull()) return out = false, true;
    auto b = v.toLogical();
    if (!b || v.isText()) return false;
    out = *b;
    return true;
  } else if constexpr (std::is_same_v<U, std::string>) {
    if (v.isText()) return out = v.str(), true;
    if (notGiven(v)) return out.clear(), true;
    return false;
  } else if constexpr (std::is_integral_v<U>) {
    if (v.isNumber()) return out = U(std::llround(v.number())), true;
    if (notGiven(v)) return out = 0, true;
    return false;
  } else if constexpr (std::is_floating_point_v<U>) {
    if (v.isNumber()) return out = U(v.number()), true;
    if (notGiven(v)) return out = 0, true;
    return false;
  } else if constexpr (std::is_same_v<U, Date>) {
    if (notGiven(v)) return out = Date(), true;
    auto d = v.toDate();
    if (!d) return false;
    out = *d;
    return true;
  } else if constexpr (std::is_same_v<U, DateTime>) {
    if (notGiven(v)) return out = DateTime(), true;
    auto d = v.toDateTime();
    if (!d) return false;
    out = *d;
    return true;
  } else if constexpr (IsRef<U>::value) {
    using Target = typename IsRef<U>::Target;
    if (notGiven(v)) return out.reset(), true;
    Ref<Object> o = v.object();
    if (!o) return false;
    Ref<Target> t = refCast<Target>(o);
    if (!t) return false;
    out = t;
    return true;
  } else {
    static_assert(sizeof(U) == 0, "no host value conversion for this parameter type");
  }
}

template <class T>
Value toValue(T&& x) {
  using U = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<U, Value>) {
    return std::forward<T>(x);
  } else if constexpr (std::is_same_v<U, bool>) {
    return Value(bool(x));
  } else if constexpr (std::is_same_v<U, std::string> || std::is_same_v<U, std::string_view> ||
                       std::is_same_v<U, const char*>) {
    return Value(x);
  } else if constexpr (std::is_integral_v<U>) {
    return Value(int64_t(x));
  } else if constexpr (std::is_floating_point_v<U>) {
    return Value(double(x), naturalDecimals(double(x)));
  } else if constexpr (std::is_same_v<U, Date> || std::is_same_v<U, DateTime>) {
    return Value(x);
  } else if constexpr (IsRef<U>::value) {
    return Value(Ref<Object>(x));
  } else {
    static_assert(sizeof(U) == 0, "no host value conversion for this return type");
  }
}

// Writes a by-reference parameter back to its argument.
template <class P, class Stored>
void writeBack(std::span<Value> args, size_t i, const Stored& stored) {
  if constexpr (std::is_lvalue_reference_v<P> && !std::is_const_v<std::remove_reference_t<P>>) {
    if (i < args.size()) args[i] = toValue(stored);
  }
}

// Converts the arguments, calls, converts the result and writes back reference parameters.
template <class R, class... P, class Call, size_t... I>
bool invoke(Call&& call, std::span<Value> args, Value& result, Error& err,
            std::index_sequence<I...>) {
  std::tuple<std::remove_cvref_t<P>...> values;
  bool ok = true;
  size_t bad = 0;
  auto convert = [&](auto& slot, size_t i) {
    if (!ok || i >= args.size()) return;
    if (!fromValue(args[i], slot)) ok = false, bad = i + 1;
  };
  (convert(std::get<I>(values), I), ...);
  (void)convert;  // unused for methods without parameters
  if (!ok) {
    err = makeError(kErrInvalidArgument);
    err.details = "argument " + std::to_string(bad);
    return false;
  }
  if constexpr (std::is_void_v<R>) {
    call(std::get<I>(values)...);
    result = Value(true);
  } else {
    result = toValue(call(std::get<I>(values)...));
  }
  (writeBack<P>(args, I, std::get<I>(values)), ...);
  return true;
}

}  // namespace glue

template <class T>
class ClassBuilder {
 public:
  explicit ClassBuilder(ClassInfo& info) : info_(info) {}

  // Builds the ClassInfo of T once: base members, then those describe() adds.
  template <class Describe>
  static const ClassInfo& build(std::string name, const ClassInfo* base, Describe describe) {
    auto* info = new ClassInfo(std::move(name), base);  // lives for the program
    if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>)
      info->setFactory([] { return Ref<Object>(new T()); });
    ClassBuilder<T> builder(*info);
    describe(builder);
    return *info;
  }

  // A property backed by a data member.
  template <class M>
  ClassBuilder& property(std::string name, M T::*member) {
    PropertyInfo p;
    p.name = std::move(name);
    p.get = [member](const Object& o) { return glue::toValue(static_cast<const T&>(o).*member); };
    p.set = [member, pname = p.name](Object& o, const Value& v, Error& err) {
      M tmp{};
      if (!glue::fromValue(v, tmp)) {
        err = makeError(kErrTypeMismatch);
        err.details = pname;
        return false;
      }
      static_cast<T&>(o).*member = std::move(tmp);
      return true;
    };
    info_.addProperty(std::move(p));
    return *this;
  }

  // A computed property; no setter makes it read-only.
  ClassBuilder& property(std::string name, std::function<Value(const T&)> get,
                         std::function<bool(T&, const Value&, Error&)> set = {}) {
    PropertyInfo p;
    p.name = std::move(name);
    p.get = [get](const Object& o) { return get(static_cast<const T&>(o)); };
    if (set)
      p.set = [set](Object& o, const Value& v, Error& err) {
        return set(static_cast<T&>(o), v, err);
      };
    info_.addProperty(std::move(p));
    return *this;
  }

  // A method with typed parameters; every parameter is optional.
  template <class R, class... P>
  ClassBuilder& method(std::string name, R (T::*fn)(P...)) {
    return addTyped<R, P...>(std::move(name), [fn](Object& o, auto&... a) -> R {
      return (static_cast<T&>(o).*fn)(a...);
    });
  }

  template <class R, class... P>
  ClassBuilder& method(std::string name, R (T::*fn)(P...) const) {
    return addTyped<R, P...>(std::move(name), [fn](Object& o, auto&... a) -> R {
      return (static_cast<const T&>(o).*fn)(a...);
    });
  }

  // A method that sees the raw arguments (their count, their types).
  ClassBuilder& rawMethod(std::string name,
                          std::function<bool(T&, std::span<Value>, Value&, Error&)> fn,
                          int maxArgs = -1) {
    MethodInfo m;
    m.name = std::move(name);
    m.maxArgs = maxArgs;
    m.call = [fn](Object& o, std::span<Value> args, Value& result, Error& err) {
      return fn(static_cast<T&>(o), args, result, err);
    };
    info_.addMethod(std::move(m));
    return *this;
  }

 private:
  template <class R, class... P, class Fn>
  ClassBuilder& addTyped(std::string name, Fn fn) {
    MethodInfo m;
    m.name = std::move(name);
    m.maxArgs = int(sizeof...(P));
    m.call = [fn](Object& o, std::span<Value> args, Value& result, Error& err) {
      auto call = [&](auto&... a) -> R { return fn(o, a...); };
      return glue::invoke<R, P...>(call, args, result, err, std::index_sequence_for<P...>{});
    };
    info_.addMethod(std::move(m));
    return *this;
  }

  ClassInfo& info_;
};

// Defines the ClassInfo of a class declared with HOST_CLASS. The name is what scripts and
// CREATEOBJECT use.
#define HOST_DEFINE_CLASS(Self, Name)                                         \
  const ::host::ClassInfo& Self::staticClassInfo() {                          \
    static const ::host::ClassInfo& info = ::host::ClassBuilder<Self>::build( \
        Name, &HostBase::staticClassInfo(),                                   \
        [](::host::ClassBuilder<Self>& c) { Self::describe(c); });            \
    return info;                                                              \
  }

}  // namespace host
