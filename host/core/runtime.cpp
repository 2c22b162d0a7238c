// The runtime context: variable scopes, frames, errors and extensions.
#include "host/core/runtime.h"

#include <cassert>

namespace host {
namespace {
// Holds the variables, call frames and pending error of a runtime, and tracks which runtime is
// current on each thread. frames_[depth_] is the running frame; popped frames stay allocated for
// reuse, so depth_, not the vector's size, marks the top. Names resolve through the top frame's
// locals, then privates down to frame 0, then publics. A RuntimeScope must be open before a
// PrivateFrame is built, because that takes the current runtime.
thread_local Runtime* tCurrent = nullptr;
}  // namespace

// Ids are shared by the whole process and index each runtime's extensions_. The counter is atomic
// because threads with separate runtimes may request ids at the same time.
size_t Runtime::nextExtensionId() {
  static std::atomic<size_t> next{0};
  return next++;
}

Runtime::Runtime() {
  frames_.push_back(std::make_unique<Frame>());
  frames_[0]->routine = "main";
}

Runtime::~Runtime() {
  // Destroy hooks of objects held in variables run with this runtime current and its
  // extensions (tables, procedures) still in place.
  RuntimeScope scope(*this);
  while (depth_ > 0) popFrame();
  {
    // The maps are emptied by swapping before their contents die, so Destroy hooks never look into
    // a map being destroyed. Locals declared last die first: publics, then privates, then locals.
    VariableMap locals, privates, publics;
    locals.swap(frames_[0]->locals);
    privates.swap(frames_[0]->privates);
    publics.swap(publics_);
  }
  extensions_.clear();
  frames_.clear();
}

Runtime* Runtime::current() { return tCurrent; }

Variable* Runtime::find(std::string_view name) {
  Frame& top = *frames_[depth_];
  if (!top.locals.empty()) {
    auto it = top.locals.find(name);
    if (it != top.locals.end()) return it->second.get();
  }
  // Testing before decrementing lets the unsigned index reach 0 without wrapping: with depth_ 2 it
  // visits 2, 1, 0.
  for (size_t i = depth_ + 1; i-- > 0;) {
    VariableMap& privates = frames_[i]->privates;
    if (privates.empty()) continue;
    auto it = privates.find(name);
    if (it != privates.end()) return it->second.get();
  }
  auto it = publics_.find(name);
  return it == publics_.end() ? nullptr : it->second.get();
}

VariableRef Runtime::findRef(std::string_view name) { return VariableRef(find(name)); }

namespace {
// Puts a new cell under the name even if one exists, so redeclaring resets the value while other
// holders of the old cell keep theirs.
Variable& fresh(VariableMap& map, std::string_view name) {
  VariableRef cell = make<Variable>();
  Variable& v = *cell;
  map.insert_or_assign(std::string(name), std::move(cell));
  return v;
}
}  // namespace

// Unlike the private and local forms, redeclaring a public keeps its cell and value.
Variable& Runtime::declarePublic(std::string_view name) {
  auto it = publics_.find(name);
  if (it != publics_.end()) return *it->second;
  return fresh(publics_, name);
}

Variable& Runtime::declarePrivate(std::string_view name) {
  return fresh(frames_[depth_]->privates, name);
}

Variable& Runtime::declareLocal(std::string_view name) {
  return fresh(frames_[depth_]->locals, name);
}

void Runtime::bindLocal(std::string_view name, VariableRef cell) {
  frames_[depth_]->locals.insert_or_assign(std::string(name), std::move(cell));
}

void Runtime::bindPrivate(std::string_view name, VariableRef cell) {
  frames_[depth_]->privates.insert_or_assign(std::string(name), std::move(cell));
}

Variable& Runtime::assign(std::string_view name, Value v) {
  Variable* var = find(name);
  if (!var) var = &declarePrivate(name);
  var->value = std::move(v);
  return *var;
}

namespace {
bool eraseName(VariableMap& map, std::string_view name) {
  auto it = map.find(name);
  if (it == map.end()) return false;
  VariableRef keep = std::move(it->second);  // Destroy hooks run after the map is consistent
  map.erase(it);
  return true;
}
}  // namespace

// Searches in the same order as find(), so releasing a private that hides a public makes the
// public visible again.
bool Runtime::release(std::string_view name) {
  if (eraseName(frames_[depth_]->locals, name)) return true;
  for (size_t i = depth_ + 1; i-- > 0;)
    if (eraseName(frames_[i]->privates, name)) return true;
  return eraseName(publics_, name);
}

Frame& Runtime::pushFrame(std::string_view routine) {
  ++depth_;
  if (frames_.size() <= depth_) frames_.push_back(std::make_unique<Frame>());
  Frame& f = *frames_[depth_];
  f.routine.assign(routine);
  // A reused frame still carries the line of its previous routine.
  f.line = 0;
  return f;
}

void Runtime::popFrame() {
  assert(depth_ > 0 && "popFrame() without a matching pushFrame()");
  Frame& f = *frames_[depth_];
  if (f.locals.empty() && f.privates.empty()) {  // the common case of routines with locals only
    --depth_;
    return;
  }
  // Clearing may run Destroy hooks that look variables up: leave the frame visible until then.
  VariableMap locals, privates;
  locals.swap(f.locals);
  privates.swap(f.privates);
  locals.clear();
  privates.clear();
  // Lowered only after the hooks have run: a frame pushed by a hook takes the slot above instead
  // of this one.
  --depth_;
}

void Runtime::raise(Error e) {
  // A routine or line already set by the caller is kept; only the gaps are filled from the running
  // frame.
  if (e.routine.empty()) e.routine = frames_[depth_]->routine;
  if (e.line == 0) e.line = frames_[depth_]->line;
  pending_ = std::move(e);
}

void Runtime::raise(int number, std::string_view detail) { raise(makeError(number, detail)); }

Error Runtime::takePending() {
  Error e = std::move(pending_);
  // A moved-from error has no guaranteed state, so it is reset explicitly for hasPending() to turn
  // false.
  pending_ = Error{};
  return e;
}

RuntimeScope::RuntimeScope(Runtime& rt) : previous_(tCurrent) { tCurrent = &rt; }
RuntimeScope::~RuntimeScope() { tCurrent = previous_; }

namespace {
Runtime& requireCurrent() {
  Runtime* rt = Runtime::current();
  assert(rt && "PrivateFrame needs a current runtime (RuntimeScope)");
  return *rt;
}
}  // namespace

PrivateFrame::PrivateFrame(std::string_view routine) : FrameScope(requireCurrent(), routine) {}

Variable& PrivateFrame::declare(std::string_view name, Value v) {
  Variable& var = rt_.declarePrivate(name);
  var.value = std::move(v);
  return var;
}

}  // namespace host
