// Ghostscript as a PostScript-to-PDF distiller.
#include "host/report/distiller.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "host/report/report_errors.h"
#include "host/sys/path.h"
#include "host/sys/unique_name.h"

// Converts PostScript to PDF by running Ghostscript as a child process and waiting for it.
// distillToPdf checks the job options and the input, builds the argument vector and passes it to
// run(), which gathers the child's output and enforces the deadline. The child writes to a
// temporary file that is renamed onto the target after success, so a failed conversion leaves an
// earlier PDF in place. FileToPDF reduces the outcome to 1 or 0.
extern char** environ;

namespace host::report {
namespace {

host::Error distillError(std::string_view what, const std::string& why) {
  host::Error e;
  e.number = kErrDistiller;
  e.message = "Cannot convert '" + std::string(what) + "' to PDF: " + why;
  e.details = std::string(what);
  return e;
}

// Doubles each percent sign: "50%.pdf" becomes "50%%.pdf", which Ghostscript reads back as a
// single one.
std::string escapePercent(const std::string& s) {
  std::string out;
  for (char c : s) {
    out += c;
    if (c == '%') out += '%';
  }
  return out;
}

// Runs the program, collecting the start of its error output; the exit status, or -1 when it
// could not be started or ran out of time (why says which).
int run(const std::vector<std::string>& args, int timeoutSeconds, std::string& why) {
  int errPipe[2];
  // Close-on-exec keeps the pipe's own descriptors out of the child; the copies that dup2 makes on
  // 1 and 2 stay open there.
  if (::pipe2(errPipe, O_CLOEXEC) != 0) {
    why = "cannot create a pipe";
    return -1;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], 1);  // gs reports errors on stdout
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
  // The pointers borrow from args, which must stay unchanged until the spawn; the null entry ends
  // the vector.
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  int rc = args[0].find('/') == std::string::npos
               ? posix_spawnp(&pid, args[0].c_str(), &actions, nullptr, argv.data(), environ)
               : posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(errPipe[1]);
  if (rc != 0) {
    ::close(errPipe[0]);
    why = "cannot start '" + args[0] + "'";
    return -1;
  }
  ::fcntl(errPipe[0], F_SETFL, O_NONBLOCK);
  std::string err;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  int status = 0;
  // Each round drains the pipe before checking the child, since a full pipe would block its
  // writes. Reading goes on once 2000 bytes are held, but further output is discarded. The
  // non-blocking read ends the inner loop when nothing is waiting.
  for (;;) {
    char buf[1024];
    ssize_t n;
    while ((n = ::read(errPipe[0], buf, sizeof buf)) > 0)
      if (err.size() < 2000) err.append(buf, size_t(n));
    pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      ::close(errPipe[0]);
      why = "'" + args[0] + "' did not finish within " + std::to_string(timeoutSeconds) + " s";
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::close(errPipe[0]);
  while (!err.empty() && (err.back() == '\n' || err.back() == '\r')) err.pop_back();
  why = err;
  // A child ended by a signal has no exit status and also gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

host::Error distillToPdf(std::string_view postScriptFile, std::string_view pdfFile,
                         std::string_view jobOptions, const DistillerOptions& options) {
  std::string preset;
  if (!jobOptions.empty()) {
    static const char* kPresets[] = {"screen", "ebook", "printer", "prepress", "default"};
    for (const char* p : kPresets)
      if (jobOptions == p) preset = p;
    if (preset.empty())
      return distillError(postScriptFile, "unknown job options '" + std::string(jobOptions) + "'");
  }
  std::string input = host::sys::fullPath(host::sys::resolvePath(postScriptFile));
  if (!host::sys::fileExists(input)) return distillError(postScriptFile, "the file does not exist");
  std::string target = host::sys::fullPath(host::sys::resolvePath(pdfFile));
  // The temporary file sits in the target's directory, so the rename stays within one file system.
  // For "/out/a.pdf" the name starts with "/out/.a.pdf", followed by the unique part and ".part".
  std::string temp = host::sys::addTrailingSeparator(host::sys::justPath(target)) + "." +
                     host::sys::justFileName(target) + host::sys::uniqueName() + ".part";
  std::vector<std::string> args{options.program, "-q",        "-dSAFER",
                                "-dBATCH",       "-dNOPAUSE", "-sDEVICE=pdfwrite"};
  if (!preset.empty()) args.push_back("-dPDFSETTINGS=/" + preset);
  args.push_back("-sOutputFile=" + escapePercent(temp));
  args.push_back("-f");
  args.push_back(input);
  std::string why;
  int status = run(args, options.timeoutSeconds, why);
  // Exit status 0 without an output file also counts as failure. A positive status gets the
  // Ghostscript prefix, while -1 keeps the reason from run().
  if (status != 0 || !host::sys::fileExists(temp)) {
    std::remove(temp.c_str());
    if (status > 0)
      why = "Ghostscript failed (exit " + std::to_string(status) + ")" +
            (why.empty() ? "" : ": " + why);
    return distillError(postScriptFile, why.empty() ? "no output" : why);
  }
  if (std::rename(temp.c_str(), target.c_str()) != 0) {
    std::remove(temp.c_str());
    return distillError(postScriptFile, "cannot write '" + std::string(pdfFile) + "'");
  }
  return {};
}

int FileToPDF(std::string_view postScriptFile, std::string_view pdfFile,
              std::string_view jobOptions, host::Error* error) {
  host::Error e = distillToPdf(postScriptFile, pdfFile, jobOptions);
  // Written on success too, which replaces an error left from an earlier call.
  if (error) *error = e;
  return e.failed() ? 0 : 1;
}

}  // namespace host::report
