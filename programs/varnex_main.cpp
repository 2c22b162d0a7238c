// varnex: the framework's command-line tool for host code.
//   varnex exec FILE [ARGS...]   run a source (.hsc) or compiled (.hcb) file
//   varnex eval "EXPR"           print the text form of an expression's value
//   varnex compile SPEC          compile the files matching a wildcard; print error listings
//                                (script pages, SPEC ending in .vxs: the framework's vxscompile)
//   varnex codeblock [CODE|FILE]  run a code block (the framework's vxcodeblock)
#include <glob.h>
#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "host/core/runtime.h"
#include "host/lang/compiler.h"
#include "host/lang/lang.h"
#include "host/lang/table_engine.h"
#include "host/sys/progress_bar.h"
#include "hosting/loader.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: varnex exec FILE [ARGS...]\n"
               "       varnex eval \"EXPR\"\n"
               "       varnex compile SPEC\n"
               "       varnex codeblock [CODE|FILE]\n");
  return 2;
}

void report(const host::Error& e) {
  std::fprintf(stderr, "Error %d: %s\n", e.number, e.message.c_str());
  if (!e.routine.empty() || e.line)
    std::fprintf(stderr, "  in %s, line %d\n", e.routine.c_str(), e.line);
  if (!e.code.empty()) std::fprintf(stderr, "  %s\n", e.code.c_str());
}

int compileSpec(const std::string& spec) {
  // Script pages (.vxs) belong to the framework, whose page compiler sits beside this program.
  if (spec.size() > 4 && strcasecmp(spec.c_str() + spec.size() - 4, ".vxs") == 0) {
    std::error_code ec;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path() / "vxscompile";
    execl(self.c_str(), "vxscompile", spec.c_str(), static_cast<char*>(nullptr));
    std::fprintf(stderr, "varnex compile: cannot start the page compiler %s\n", self.c_str());
    return 1;
  }
  glob_t g{};
  std::vector<std::string> files;
  if (glob(spec.c_str(), 0, nullptr, &g) == 0)
    for (size_t i = 0; i < g.gl_pathc; ++i) files.emplace_back(g.gl_pathv[i]);
  globfree(&g);
  if (files.empty()) {
    std::fprintf(stderr, "varnex compile: no file matches %s\n", spec.c_str());
    return 1;
  }
  int failed = 0;
  // On a terminal the bar stands for the "compiled" lines; error listings still show.
  host::sys::ProgressBar progress("compile", files.size());
  bool quiet = host::sys::ProgressBar::shown() && ::isatty(STDOUT_FILENO);
  for (const std::string& f : files) {
    host::Error err;
    if (host::lang::compileFile(f, err)) {
      if (!quiet) std::printf("compiled %s\n", f.c_str());
    } else {
      ++failed;
      progress.clear();
      std::fputs(host::lang::errorListing(f, err).c_str(), stdout);
      std::fflush(stdout);
    }
    progress.advance();
  }
  progress.finish();
  std::printf("%zu file(s), %d with errors\n", files.size(), failed);
  return failed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Code blocks belong to the framework, whose runner sits beside this program.
  if (argc >= 2 && std::string(argv[1]) == "codeblock") {
    std::error_code ec;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path() / "vxcodeblock";
    argv[1] = const_cast<char*>("vxcodeblock");
    execv(self.c_str(), argv + 1);
    std::fprintf(stderr, "varnex codeblock: cannot start the code block runner %s\n", self.c_str());
    return 1;
  }
  if (argc < 3) return usage();
  std::string cmd = argv[1];
  // Every framework class, so that a batch job is a plain host program.
  varnex::loadComponents();
  host::Runtime rt;
  host::RuntimeScope scope(rt);
  host::lang::attachTableEngine(rt);  // programs run by the tool use tables like handlers do
  host::lang::setOutput(rt, [](std::string_view s) { std::fwrite(s.data(), 1, s.size(), stdout); });
  if (cmd == "exec") {
    std::vector<host::Value> args;
    for (int i = 3; i < argc; ++i) args.emplace_back(argv[i]);
    host::Value result;
    host::Error err;
    if (!host::lang::runFile(rt, argv[2], args, result, err)) {
      std::fflush(stdout);
      report(err);
      return 1;
    }
    return 0;
  }
  if (cmd == "eval") {
    host::Value v;
    host::Error err;
    if (!host::lang::evaluate(rt, argv[2], v, err)) {
      report(err);
      return 1;
    }
    std::cout << v.text() << "\n";
    return 0;
  }
  if (cmd == "compile") return compileSpec(argv[2]);
  return usage();
}
