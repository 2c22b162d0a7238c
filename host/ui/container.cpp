// Containers: members by name and in order, AddObject, cascading Refresh and Release.
#include "host/ui/container.h"

#include "host/core/class_table.h"
#include "host/core/text.h"
#include "host/lang/lang.h"
#include "host/ui/collection.h"
#include "host/ui/model_observer.h"

namespace host::ui {

// Keeps an ordered list of members, each found by its control's Name and holding a plain pointer
// back to the container's script-facing object. AddObject creates an object and hands it to
// addMember, which checks the name, sets Name, TabIndex and Parent, and tells the form's observer.
// removeMember and clearMembers clear Parent before letting the reference go, and the destructor
// does the same so that a child still held elsewhere is not left pointing at a dead parent.
Container::~Container() { clearMembers(); }

Ref<Object> Container::member(std::string_view name) const {
  for (const Ref<Object>& m : members_)
    if (Control* c = controlOf(m); c && iequals(c->Name, name)) return m;
  return {};
}

bool Container::addMember(std::string_view name, const Ref<Object>& child, Error& err) {
  Control* c = controlOf(child);
  if (!c) {
    err = makeError(kErrInvalidArgument);
    err.details = std::string(name) + " is not a form control";
    return false;
  }
  // Property and method names are refused too, because a member is read as a property and
  // getProperty tries real properties first: one called Width would be hidden. Nothing on the
  // child has changed by this point.
  if (name.empty() || member(name) || classInfo().findProperty(name) ||
      classInfo().findMethod(name)) {
    err = makeError(kErrInvalidArgument);
    err.details = "a member named " + std::string(name) + " exists already";
    return false;
  }
  c->Name = std::string(name);
  // Members are tabbed to in the order they were added unless given a place.
  if (c->TabIndex == 0) c->TabIndex = int(members_.size()) + 1;
  c->setParent(&outer());
  members_.push_back(child);
  if (ModelObserver* o = observer()) o->membersChanged(*this);
  return true;
}

bool Container::removeMember(Control& child) {
  for (size_t i = 0; i < members_.size(); ++i) {
    if (controlOf(members_[i]) == &child) {
      // Holds the member through the erase and the observer call, since the list may own the last
      // reference to child.
      Ref<Object> keep = members_[i];
      child.setParent(nullptr);
      members_.erase(members_.begin() + long(i));
      if (ModelObserver* o = observer()) o->membersChanged(*this);
      return true;
    }
  }
  return false;
}

void Container::clearMembers() {
  std::vector<Ref<Object>> gone;
  // Empties the list before touching the members, so code that runs as they are let go finds no
  // half-cleared container.
  gone.swap(members_);
  for (const Ref<Object>& m : gone)
    if (Control* c = controlOf(m)) c->setParent(nullptr);
}

bool Container::AddObject(std::span<Value> args, Error& err) {
  if (args.size() < 2 || !args[0].isText() || !args[1].isText()) {
    err = makeError(kErrInvalidArgument);
    err.details = "AddObject(name, class)";
    return false;
  }
  std::string name = args[0].str(), cls = args[1].str();
  // Checked before creation, so a taken name does not cost a new object and its Init; addMember
  // tests the name again, against properties and methods too.
  if (member(name)) {
    err = makeError(kErrInvalidArgument);
    err.details = "a member named " + name + " exists already";
    return false;
  }
  Runtime* rt = Runtime::current();
  Ref<Object> made;
  if (rt) {
    made = lang::createObject(*rt, cls, args.subspan(2), err);
  } else {
    made = host::createObject(cls, args.subspan(2), &err);
  }
  if (!made) {
    if (!err.number) {
      err = makeError(kErrInvalidArgument);
      err.details = "the Init of " + cls + " refused";
    }
    return false;
  }
  if (!addMember(name, made, err)) return false;
  controlOf(made)->Visible = false;
  return true;
}

bool Container::RemoveObject(const std::string& name) {
  Ref<Object> m = member(name);
  return m && removeMember(*controlOf(m));
}

void Container::Refresh() {
  Control::Refresh();
  // Walks a copy, so a member's Refresh that changes the list cannot upset the loop, and the
  // copied references keep the members alive.
  std::vector<Ref<Object>> now = members_;
  for (const Ref<Object>& m : now)
    if (Control* c = controlOf(m)) c->Refresh();
}

bool Container::Release() {
  // Control::Release may drop the parent's reference, which can be the last; this one keeps the
  // object alive until the return.
  Ref<Object> keep(&outer());
  clearMembers();
  return Control::Release();
}

bool Container::getProperty(std::string_view name, Value& out) const {
  if (Control::getProperty(name, out)) return true;
  if (Ref<Object> m = member(name)) {
    out = Value(m);
    return true;
  }
  return false;
}

bool Container::hasProperty(std::string_view name) const {
  return Control::hasProperty(name) || bool(member(name));
}

int Container::countOf(std::string_view baseClassName) const {
  int n = 0;
  for (const Ref<Object>& m : members_)
    if (Control* c = controlOf(m); c && iequals(c->baseClass(), baseClassName)) ++n;
  return n;
}

Value Container::membersValue() const { return collectionOf(members_); }

HOST_DEFINE_CLASS(Container, "ContainerBase")

void Container::describe(ClassBuilder<Container>& c) {
  prop(c, "BorderWidth", &Control::BorderWidth);
  prop(c, "BorderColor", &Control::BorderColor);
  collection(c, "Objects");
  collection(c, "Controls");
  c.property("ControlCount", [](const Container& o) { return Value(int64_t(o.members_.size())); });
  c.rawMethod("AddObject", [](Container& o, std::span<Value> args, Value& result, Error& err) {
    if (!o.AddObject(args, err)) return false;
    result = Value(true);
    return true;
  });
  c.method("RemoveObject", &Container::RemoveObject);
}

}  // namespace host::ui
