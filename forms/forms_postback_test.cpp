// Posted values and post-back events.
#include <gtest/gtest.h>

#include "forms/forms_test_support.h"

namespace forms_test {
namespace {}
}  // namespace forms_test
