// The URL coding of the request classes lives below the connector, which shares it.
#pragma once

#include "host/net/url_coding.h"
