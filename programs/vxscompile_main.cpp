// vxscompile: compiles the script pages matching a wildcard and prints the collected errors.
//   vxscompile SPEC    e.g. vxscompile 'wwwroot/*.vxs'
// Exit status 0 when every page compiled, 1 when some did not, 2 on wrong use.
#include <cstdio>
#include <string>

#include "host/core/runtime.h"
#include "host/lang/lang.h"
#include "script/page_script.h"
#include "script/vxscompile.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vxscompile SPEC\n");
    return 2;
  }
  host::lang::registerLanguageClasses();
  registerPageScriptClasses();
  host::Runtime rt;
  host::RuntimeScope scope(rt);
  int pages = 0;
  std::string errors = vxscompile(argv[1], &pages);
  if (pages == 0) {
    std::fprintf(stderr, "vxscompile: no page matches %s\n", argv[1]);
    return 1;
  }
  std::fputs(errors.c_str(), stdout);
  std::printf("%d page(s) compiled%s\n", pages, errors.empty() ? "" : ", with errors");
  return errors.empty() ? 0 : 1;
}
