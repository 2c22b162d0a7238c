// Registers the table engine's native classes (qxBusiness) in the class table.
#pragma once

#include "host/core/class_table.h"
#include "host/data/business_object.h"

namespace host::data {

inline void registerDataClasses() { ClassTable::global().add<qxBusiness>(); }

}  // namespace host::data
