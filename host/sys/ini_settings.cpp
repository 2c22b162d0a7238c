// Settings objects persisted in INI sections.
#include "host/sys/ini_settings.h"

#include <cmath>

#include "host/core/text.h"
#include "host/sys/ini_file.h"

namespace host {
namespace {

// Moves the registered properties of a settings object to and from one INI section. Load parses
// each text by the kind of value the field holds at that moment and collects what does not fit in
// problems_; Save writes the text forms back. Both skip the properties that IniSettings registers
// itself, since these say where to store and are not stored. Both pass their file name on to
// nested settings objects, which handle their own section.
bool isOwnField(const PropertyInfo* p) {
  return IniSettings::staticClassInfo().findProperty(p->name) == p;
}

std::optional<bool> parseLogical(std::string_view text) {
  std::string t = upper(trim(text));
  if (t == "TRUE" || t == "ON" || t == "YES" || t == "1" || t == ".T." || t == ".Y.") return true;
  // An empty text reads as false, while an unknown word gives nullopt and so ends up in the
  // problem list.
  if (t == "FALSE" || t == "OFF" || t == "NO" || t == "0" || t == ".F." || t == ".N." || t.empty())
    return false;
  return std::nullopt;
}

// The value of text for a field that currently holds current; nullopt when it does not fit.
std::optional<Value> parseFor(const Value& current, std::string_view text) {
  if (current.isText()) return Value(text);
  if (current.isLogical()) {
    auto b = parseLogical(text);
    if (!b) return std::nullopt;
    return Value(*b);
  }
  if (current.isNumber()) {
    std::string_view t = trim(text);
    int decimals = 0;
    double d = parseNumber(t, &decimals);
    // The whole text must be a number.
    size_t i = 0;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
    bool digits = false;
    for (; i < t.size(); ++i) {
      if (t[i] >= '0' && t[i] <= '9')
        digits = true;
      else if (t[i] != '.')
        return std::nullopt;
    }
    // The loop alone would let "", "-" and "." through.
    if (!digits) return std::nullopt;
    return Value(d, decimals);
  }
  return std::nullopt;
}

std::string textFor(const Value& v) {
  // These words must stay among those parseLogical accepts, or saved files would not load.
  if (v.isLogical()) return v.logical() ? "true" : "false";
  return v.text();
}

}  // namespace

bool IniSettings::Load() {
  problems_.clear();
  sys::IniFile ini;
  if (!ini.load(cFileName)) return false;
  std::vector<std::string> known;
  for (const PropertyInfo* p : classInfo().properties()) {
    if (isOwnField(p)) continue;
    Value current = p->get(*this);
    if (Ref<Object> o = current.object()) {
      if (auto* child = dynamic_cast<IniSettings*>(o.get())) {
        child->cFileName = cFileName;
        child->Load();
        // The child's messages are copied up, so a caller needs to look only at the outermost
        // object.
        for (const auto& msg : child->problems()) problems_.push_back(msg);
        continue;
      }
    }
    // Noted before the value is looked at, so a key whose value does not fit is not reported as
    // unknown as well.
    known.push_back(p->name);
    auto text = ini.get(cSubName, p->name);
    if (!text) continue;
    auto value = parseFor(current, *text);
    Error err;
    // Text that does not parse, a property without a setter and a setter that refuses all end in
    // the same message.
    if (!value || !p->set || !p->set(*this, *value, err)) {
      problems_.push_back("[" + cSubName + "] " + p->name + ": value \"" + *text +
                          "\" does not fit, default kept");
    }
  }
  for (const std::string& key : ini.keys(cSubName)) {
    bool found = false;
    for (const auto& k : known) found = found || iequals(k, key);
    if (!found) problems_.push_back("[" + cSubName + "] " + key + ": unknown key, ignored");
  }
  return true;
}

bool IniSettings::Save() {
  sys::IniFile ini;
  ini.load(cFileName);
  // Children are saved only after this object's own save. Each child loads the file afresh and
  // adds its section; had it saved during the loop, the copy loaded above would overwrite that
  // section.
  std::vector<IniSettings*> children;
  for (const PropertyInfo* p : classInfo().properties()) {
    if (isOwnField(p)) continue;
    Value v = p->get(*this);
    if (Ref<Object> o = v.object()) {
      if (auto* child = dynamic_cast<IniSettings*>(o.get())) children.push_back(child);
      continue;
    }
    // An object value gets this far only when its reference is empty; neither it nor an array is
    // written as a key.
    if (v.isObject() || v.isArray()) continue;
    ini.set(cSubName, p->name, textFor(v));
  }
  if (!ini.save(cFileName)) return false;
  for (IniSettings* child : children) {
    child->cFileName = cFileName;
    // A failure here leaves this object's section and those of earlier children already written.
    if (!child->Save()) return false;
  }
  return true;
}

HOST_DEFINE_CLASS(IniSettings, "IniSettings")
void IniSettings::describe(ClassBuilder<IniSettings>& c) {
  // The names registered here are the ones isOwnField filters out, so a further property added
  // here is not persisted either.
  c.property("cFileName", &IniSettings::cFileName)
      .property("cMode", &IniSettings::cMode)
      .property("cSubName", &IniSettings::cSubName)
      .method("Load", &IniSettings::Load)
      .method("Save", &IniSettings::Save);
}

}  // namespace host
