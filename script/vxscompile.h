// vxscompile: the bulk compiler of script pages.
#pragma once

#include <string>
#include <string_view>

// Converts and compiles every script page matching spec (a directory and a file-name wildcard
// with "*" and "?", matched without regard to case), leaving each page's generated code and
// compiled page beside it. Returns the collected error text, empty when every page compiled.
// pages, when given, receives how many pages matched.
std::string vxscompile(std::string_view spec, int* pages = nullptr);
