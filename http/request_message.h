// The request message's text form, as the request classes know it: it lives with the wire.
#pragma once

#include "connector/wire.h"

namespace http {

using connector::buildMessage;
using connector::kFormSeparator;
using connector::lookupVariable;
using connector::MessageBuilder;
using connector::MessageParts;
using connector::ServerVariable;
using connector::splitMessage;

}  // namespace http
