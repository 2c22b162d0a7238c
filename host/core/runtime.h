// host::Runtime: all per-server state of the host runtime — settings, variable scopes, call
// frames, the error state and the extensions other layers hang on it (data session, loaded
// procedures, text merge).
//
// One runtime serves one server object on one thread. Runtime::current() is thread-local, so
// runtimes on several threads share nothing mutable. Variable lookup follows the language:
// the current frame's locals, then private variables from the innermost frame outwards, then
// public variables.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/core/date.h"
#include "host/core/error.h"
#include "host/core/ref.h"
#include "host/core/text.h"
#include "host/core/value.h"

namespace host {

struct Settings {
  bool exact = false;        // SET EXACT: whole-text comparison with =
  DateSettings date;         // SET DATE, CENTURY, HOURS, SECONDS
  int decimals = 2;          // SET DECIMALS: decimals of divisions and functions
  bool deleted = false;      // SET DELETED: hide records marked deleted
  bool exclusive = true;     // SET EXCLUSIVE: USE opens exclusively unless told otherwise
  int reprocess = 0;         // SET REPROCESS: retries of a failed lock
  bool fullSync = false;     // tables write with synchronous FULL instead of NORMAL
  bool development = false;  // newer sources recompile their compiled form
  bool safety = true;
};

// A variable cell. By-reference arguments share the cell of the caller's variable.
class Variable : public RefCounted {
 public:
  Value value;
};
using VariableRef = Ref<Variable>;

using VariableMap =
    std::unordered_map<std::string, VariableRef, CaseInsensitiveHash, CaseInsensitiveEqual>;

// One routine activation: its name and line for error reports, its locals and its privates.
struct Frame {
  std::string routine;
  int line = 0;
  VariableMap locals;
  VariableMap privates;
};

// Base of per-runtime state owned by other layers; see Runtime::extension().
class RuntimeExtension {
 public:
  virtual ~RuntimeExtension() = default;
};

class Runtime {
 public:
  Runtime();
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // The runtime of this thread, or nullptr outside any RuntimeScope.
  static Runtime* current();

  Settings& settings() { return settings_; }
  const Settings& settings() const { return settings_; }

  // Variables. find() returns nullptr for a name that is not visible.
  Variable* find(std::string_view name);
  VariableRef findRef(std::string_view name);
  Variable& declarePublic(std::string_view name);
  // PRIVATE: a new variable of the current frame, hiding callers' variables of that name.
  Variable& declarePrivate(std::string_view name);
  Variable& declareLocal(std::string_view name);
  // Binds an existing cell under a name of the current frame (by-reference parameters).
  void bindLocal(std::string_view name, VariableRef cell);
  void bindPrivate(std::string_view name, VariableRef cell);
  // Assigns a visible variable, or creates a private one of the current frame.
  Variable& assign(std::string_view name, Value v);
  // Removes the innermost visible variable of that name; false when none is visible.
  bool release(std::string_view name);
  VariableMap& publics() { return publics_; }

  // Call frames. Frame 0 is the top level and is always there.
  Frame& pushFrame(std::string_view routine);
  void popFrame();
  Frame& frame() { return *frames_[depth_]; }
  Frame& frameAt(size_t i) { return *frames_[i]; }
  size_t depth() const { return depth_; }

  // The error state. raise() records an error for the operation in progress (a native method
  // reports failure this way and returns); the caller takes it with takePending().
  void raise(Error e);
  void raise(int number, std::string_view detail = {});
  bool hasPending() const { return pending_.failed(); }
  Error takePending();
  const Error& lastError() const { return lastError_; }
  void setLastError(Error e) { lastError_ = std::move(e); }
  void clearError() { lastError_ = Error{}; }

  // Per-runtime state of another layer, created on first use (with the runtime as argument
  // when T has such a constructor).
  template <class T>
  T& extension() {
    static const size_t id = nextExtensionId();
    if (extensions_.size() <= id) extensions_.resize(id + 1);
    if (!extensions_[id]) {
      if constexpr (std::is_constructible_v<T, Runtime&>)
        extensions_[id] = std::make_unique<T>(*this);
      else
        extensions_[id] = std::make_unique<T>();
    }
    return static_cast<T&>(*extensions_[id]);
  }

 private:
  friend class RuntimeScope;
  static size_t nextExtensionId();

  Settings settings_;
  VariableMap publics_;
  std::vector<std::unique_ptr<Frame>> frames_;  // frames beyond depth_ are kept for reuse
  size_t depth_ = 0;
  Error pending_, lastError_;
  std::vector<std::unique_ptr<RuntimeExtension>> extensions_;
};

// Makes a runtime current on this thread for the scope; restores the previous one after.
class RuntimeScope {
 public:
  explicit RuntimeScope(Runtime& rt);
  ~RuntimeScope();
  RuntimeScope(const RuntimeScope&) = delete;
  RuntimeScope& operator=(const RuntimeScope&) = delete;

 private:
  Runtime* previous_;
};

// A named call frame for the scope.
class FrameScope {
 public:
  FrameScope(Runtime& rt, std::string_view routine) : rt_(rt) { rt_.pushFrame(routine); }
  ~FrameScope() { rt_.popFrame(); }
  FrameScope(const FrameScope&) = delete;
  FrameScope& operator=(const FrameScope&) = delete;
  Frame& frame() { return rt_.frame(); }

 protected:
  Runtime& rt_;
};

// A C++ handler's frame on the current runtime: the private variables it declares are seen by
// the code it calls (templates, scripts) and released when the frame ends.
class PrivateFrame : public FrameScope {
 public:
  explicit PrivateFrame(std::string_view routine = "handler");
  Variable& declare(std::string_view name, Value v);
};

}  // namespace host
