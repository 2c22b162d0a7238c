// Class descriptions of the class table.
#include "host/core/class_info.h"

#include "host/core/object.h"

namespace host {

// Builds and searches the member tables of one class. A new description starts with copies of its
// base's lists and indexes, so a member added to the base later is not seen here and the base must
// be complete first. The copied lists point at entries the base owns, so the base must also
// outlive this object.
ClassInfo::ClassInfo(std::string name, const ClassInfo* base)
    : name_(std::move(name)), base_(base) {
  if (!base_) return;
  propertyList_ = base_->propertyList_;
  methodList_ = base_->methodList_;
  propertyIndex_ = base_->propertyIndex_;
  methodIndex_ = base_->methodIndex_;
}

bool ClassInfo::derivesFrom(const ClassInfo& other) const {
  for (const ClassInfo* c = this; c; c = c->base_)
    if (c == &other) return true;
  return false;
}

bool ClassInfo::derivesFrom(std::string_view className) const {
  for (const ClassInfo* c = this; c; c = c->base_)
    if (iequals(c->name_, className)) return true;
  return false;
}

Ref<Object> ClassInfo::construct() const { return factory_ ? factory_() : Ref<Object>(); }

const PropertyInfo* ClassInfo::findProperty(std::string_view name) const {
  auto it = propertyIndex_.find(name);
  return it == propertyIndex_.end() ? nullptr : propertyList_[it->second];
}

const MethodInfo* ClassInfo::findMethod(std::string_view name) const {
  auto it = methodIndex_.find(name);
  return it == methodIndex_.end() ? nullptr : methodList_[it->second];
}

void ClassInfo::addProperty(PropertyInfo p) {
  // Each entry gets its own allocation, so its address stays put while ownProperties_ grows.
  ownProperties_.push_back(std::make_unique<PropertyInfo>(std::move(p)));
  const PropertyInfo* info = ownProperties_.back().get();
  auto it = propertyIndex_.find(info->name);
  if (it != propertyIndex_.end()) {
    // With inherited A and B, adding another B leaves the list at two entries, with B still
    // second.
    propertyList_[it->second] = info;
    return;
  }
  // The size is taken before the push, so it equals the new entry's position.
  propertyIndex_.emplace(info->name, propertyList_.size());
  propertyList_.push_back(info);
}

void ClassInfo::addMethod(MethodInfo m) {
  ownMethods_.push_back(std::make_unique<MethodInfo>(std::move(m)));
  const MethodInfo* info = ownMethods_.back().get();
  auto it = methodIndex_.find(info->name);
  if (it != methodIndex_.end()) {
    methodList_[it->second] = info;
    return;
  }
  methodIndex_.emplace(info->name, methodList_.size());
  methodList_.push_back(info);
}

}  // namespace host
