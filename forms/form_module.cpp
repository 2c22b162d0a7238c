// The form module's entry and the desktop opener it uses.
#include "forms/form_module.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "forms/dhtml_form.h"
#include "http/response_file.h"

// Renders a container through qxDHTMLForm into a response file and, if asked, hands that file to
// the desktop. The renderer's settings are made between attachContainer and ShowContainer, which
// writes the page. A page that was written counts as success even when the opener then fails,
// because its answer is not passed on.
extern char** environ;

namespace forms {

bool openWithDesktop(const std::string& path) {
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  // A variable that is set but empty counts as no display.
  if ((!x || !*x) && (!wayland || !*wayland)) return false;
  const char* argv[] = {"xdg-open", path.c_str(), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
    return false;
  // xdg-open hands the file to the browser and returns; waiting keeps no zombie behind.
  int status = 0;
  waitpid(pid, &status, 0);
  // WEXITSTATUS has a meaning only after a normal exit, so an opener ended by a signal gives
  // false.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool showFormAsHtml(const host::Ref<host::Object>& container, int valueType, std::string outputFile,
                    bool noShow, host::Error& err) {
  if (!container) return true;
  if (outputFile.empty()) outputFile = (std::filesystem::current_path() / "_qxForm.htm").string();
  {
    host::Ref<qxResponseFile> file = qxResponseFile::create(outputFile);
    if (!file || file->inNoOutputMode()) {
      err = host::makeError(host::kErrFileNotFound);
      err.details = "cannot write " + std::filesystem::path(outputFile).filename().string();
      return false;
    }
    auto form = host::make<qxDHTMLForm>();
    form->attachContainer(container, file, false);
    form->lShowAsFullHTML = true;
    form->nValueType = valueType;
    form->lShowFormCaption = true;
    form->lFormBackgroundTransparent = false;
    form->lAbsolutePosition = false;
    form->ShowContainer();
    // With these references dropped and the block left, this function holds no reference to the
    // response file when the path goes to the desktop.
    form->oHTML.reset();
    form->oContainer.reset();
    form->oReference.reset();
  }
  if (!noShow) openWithDesktop(outputFile);
  return true;
}

}  // namespace forms
