// The request message's text form, as the request classes know it: it lives with the wire.
#pragma once

#include "http/wire.h"
