// vxcodeblock: the code block entry routine on a terminal; `varnex codeblock` hands over to it.
//   vxcodeblock ";x = 2;RETURN x*3"   code; a leading ";" separates lines with ";"
//   vxcodeblock "x = 1"               code
//   vxcodeblock [-f] FILE|PATTERN     a file; with * or ?, several matches are listed on the
//                                     terminal and the number typed on standard input chooses
//   vxcodeblock                       the editor: its window when a display is present and
//                                     standard input is a terminal; else the code is read
//                                     from standard input and run (echo CODE | vxcodeblock)
// The result's text form goes to standard output; the error message to standard error (exit 1).
#include <glob.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "host/core/runtime.h"
#include "host/lang/lang.h"
#include "host/lang/table_engine.h"
#include "host/sys/event_loop.h"
#include "host/sys/path.h"
#include "host/ui/form_window.h"
#include "host/ui/ui_classes.h"
#include "script/code_block.h"
#include "script/code_block_editor.h"
#include "script/code_block_entry.h"
#include "script/code_block_language_host.h"
#include "server/code_block_editor_form.h"

namespace {

std::vector<std::string> matches(const std::string& pattern) {
  std::vector<std::string> files;
  glob_t g{};
  if (glob(pattern.c_str(), 0, nullptr, &g) == 0)
    for (size_t i = 0; i < g.gl_pathc; ++i) files.emplace_back(g.gl_pathv[i]);
  globfree(&g);
  return files;
}

std::optional<std::string> chooseOnTerminal(const std::string& pattern) {
  std::vector<std::string> files;
  if (pattern.empty()) {
    for (const char* p : {"*.hsc", "*.txt"})
      for (std::string& f : matches(p)) files.push_back(std::move(f));
  } else {
    files = matches(pattern);
  }
  if (files.empty()) {
    std::fprintf(stderr, "No file matches %s.\n",
                 pattern.empty() ? "*.hsc *.txt" : pattern.c_str());
    return std::nullopt;
  }
  if (files.size() == 1) return files.front();
  std::fprintf(stderr, "Select File:\n");
  for (size_t i = 0; i < files.size(); ++i)
    std::fprintf(stderr, "%3zu  %s\n", i + 1, files[i].c_str());
  std::fprintf(stderr, "Execute which (number)? ");
  std::string answer;
  if (!std::getline(std::cin, answer)) return std::nullopt;
  size_t n = 0;
  for (char ch : answer) {
    if (ch == ' ' || ch == '\r') continue;
    if (ch < '0' || ch > '9' || n > files.size()) return std::nullopt;
    n = n * 10 + size_t(ch - '0');
  }
  if (n < 1 || n > files.size()) return std::nullopt;
  return files[n - 1];
}

}  // namespace

int main(int argc, char** argv) {
  host::lang::registerLanguageClasses();
  host::ui::registerUiClasses();
  varnex::registerCodeBlockClasses();
  host::Runtime rt;
  host::RuntimeScope scope(rt);
  host::lang::attachTableEngine(rt);
  host::lang::setOutput(rt, [](std::string_view s) { std::fwrite(s.data(), 1, s.size(), stdout); });
  varnex::setCodeBlockHost(rt, varnex::makeLanguageCodeBlockHost(rt));

  bool failed = false;
  varnex::CodeBlockDesk desk;
  desk.chooseFile = chooseOnTerminal;
  desk.messageBox = [&failed](const std::string& text) {
    failed = true;
    std::fprintf(stderr, "%s\n", text.c_str());
  };
  desk.beep = [] { std::fputc('\a', stderr); };
  desk.openEditor = [&](const std::string& code) {
    if (::isatty(STDIN_FILENO) && host::ui::displayAvailable()) {
      // The editor's window, modal: the program goes on when it is closed.
      host::sys::EventLoop loop;
      auto form = host::make<server::FrmCodeBlockEditor>();
      form->start(code);
      form->onClosed = [&loop] { loop.stop(); };
      form->showOnDesktop(&loop);
      loop.run();
      form->Release();
      host::ui::closeDisplay();
      return;
    }
    auto editor = host::make<varnex::CodeBlockEditor>(
        varnex::CodeBlockDesk{{},
                              [&failed](const std::string& text) {
                                failed = text.rfind("Code block executed successfully!", 0) != 0;
                                std::fprintf(stderr, "%s\n", text.c_str());
                              },
                              desk.beep,
                              {}});
    editor->text = code + std::string(std::istreambuf_iterator<char>(std::cin), {});
    editor->Execute();
    std::fprintf(stderr, "%s\n", editor->TimingLabel().c_str());
  };

  std::vector<std::string> args(argv + 1, argv + argc);
  bool isFile = false;
  if (!args.empty() && args[0] == "-f") {
    isFile = true;
    args.erase(args.begin());
  }
  if (args.size() > 1) {
    std::fprintf(stderr, "usage: varnex codeblock [CODE | [-f] FILE | PATTERN]\n");
    return 2;
  }
  if (args.empty()) {
    varnex::runCodeBlockEntry(host::Value(), false, true, desk);
    std::fflush(stdout);
    return failed ? 1 : 0;
  }
  const std::string& arg = args[0];
  if (!isFile && !arg.starts_with(";"))
    isFile = host::sys::fileExists(arg) ||
             (arg.find_first_of("*?") != std::string::npos && arg.find(' ') == std::string::npos);
  bool chosen = true;
  if (isFile) {
    desk.chooseFile = [&chosen](const std::string& pattern) {
      std::optional<std::string> file = chooseOnTerminal(pattern);
      chosen = file.has_value();
      return file;
    };
  }
  host::Value result = varnex::runCodeBlockEntry(host::Value(arg), isFile, false, desk);
  if (!chosen) {
    std::fprintf(stderr, "No file was chosen.\n");
    return 1;
  }
  std::fflush(stdout);
  if (failed) return 1;
  std::printf("%s\n", result.text().c_str());
  return 0;
}
