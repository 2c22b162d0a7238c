// The Amyuni interface library and its printer.
#include "services/pdf_amyuni_library.h"

#include <map>
#include <memory>

#include "host/core/text.h"
#include "host/report/printers.h"
#include "host/report/report_errors.h"
#include "host/report/report_output.h"

namespace services {
namespace {

// Imitates a handle-based PDF printer library inside a runtime. A runtime extension keeps the
// loaded flag and a map from handle to driver state, and each state is shared with the driver
// installed in the printer list. DriverInit creates both, FileNameOptions and DefaultFileName
// change the state through the handle, and printToPrinter reads it at print time. Loading must
// come first, because until then DriverInit returns 0 and handle lookups find nothing.
struct AmyuniDriverState {
  std::string printer;
  int options = 0;
  std::string fileName;
  bool ended = false;
};

class AmyuniDriver : public host::report::PrintDriver {
 public:
  explicit AmyuniDriver(std::shared_ptr<AmyuniDriverState> s) : state_(std::move(s)) {}
  std::string name() const override { return state_->printer; }
  host::Error printToFile(const host::report::LaidOutReport& report,
                          std::string_view printFile) override {
    return host::report::writeReportFile(report, host::report::OutputKind::Pdf, printFile);
  }
  host::Error printToPrinter(const host::report::LaidOutReport& report) override {
    host::Error e;
    e.number = host::report::kErrPrintOutput;
    if (state_->ended) {
      e.message = state_->printer + ": the driver has been ended";
      return e;
    }
    // Only the UseFileName bit counts: options 3 (1 + 2) passes, while 33 (1 + 32) is refused. The
    // file name must be set as well.
    if (!(state_->options & kAmyuniUseFileName) || state_->fileName.empty()) {
      e.message = state_->printer + ": no file name is set and no operator can be asked for one";
      return e;
    }
    return host::report::writeReportFile(report, host::report::OutputKind::Pdf, state_->fileName);
  }

 private:
  std::shared_ptr<AmyuniDriverState> state_;
};

struct AmyuniLibrary : host::RuntimeExtension {
  bool loaded = false;
  // Starts at 1 because 0 means failure. Unloading does not reset it, so a handle from before an
  // unload cannot match a driver made after a reload.
  int64_t nextHandle = 1;
  std::map<int64_t, std::shared_ptr<AmyuniDriverState>> drivers;

  // The pointer is borrowed from the map and must not be used once the entry is erased.
  AmyuniDriverState* find(int64_t handle) {
    if (!loaded) return nullptr;
    auto it = drivers.find(handle);
    return it == drivers.end() ? nullptr : it->second.get();
  }
};

AmyuniLibrary& library(host::Runtime& rt) { return rt.extension<AmyuniLibrary>(); }

}  // namespace

bool loadAmyuniLibrary(host::Runtime& rt, std::string_view name, host::Error& err) {
  // Letter case and surrounding blanks do not matter in the comparison, but the error message
  // quotes the name as it was passed.
  if (!host::iequals(host::trim(name), kAmyuniLibraryName)) {
    err = host::makeError(host::kErrFileNotFound, name);
    err.message = "Library '" + std::string(name) + "' is not found.";
    return false;
  }
  library(rt).loaded = true;
  return true;
}

void unloadAmyuniLibrary(host::Runtime& rt) {
  AmyuniLibrary& lib = library(rt);
  // Clearing the map drops only the library's share of each state. The flag has to be set first so
  // that drivers still holding a state refuse further documents.
  for (auto& [handle, state] : lib.drivers) state->ended = true;
  lib.drivers.clear();
  lib.loaded = false;
}

bool amyuniLibraryLoaded(host::Runtime& rt) { return library(rt).loaded; }

int64_t DriverInit(host::Runtime& rt, std::string_view printerName) {
  AmyuniLibrary& lib = library(rt);
  if (!lib.loaded || host::trim(printerName).empty()) return 0;
  auto state = std::make_shared<AmyuniDriverState>();
  state->printer = std::string(host::trim(printerName));
  // The driver takes its copy of the pointer before the map entry takes the original by move. In
  // the opposite order the driver would hold a null state.
  host::report::Printers::of(rt).install(std::make_unique<AmyuniDriver>(state));
  int64_t handle = lib.nextHandle++;
  lib.drivers[handle] = std::move(state);
  return handle;
}

void FileNameOptions(host::Runtime& rt, int64_t handle, int options) {
  if (AmyuniDriverState* s = library(rt).find(handle)) s->options = options;
}

void DefaultFileName(host::Runtime& rt, int64_t handle, std::string_view fileName) {
  if (AmyuniDriverState* s = library(rt).find(handle)) s->fileName = std::string(fileName);
}

void DriverEnd(host::Runtime& rt, int64_t handle) {
  AmyuniLibrary& lib = library(rt);
  if (AmyuniDriverState* s = lib.find(handle)) {
    // Mark the state before erasing, since the erase may free it if the driver no longer shares
    // it.
    s->ended = true;
    lib.drivers.erase(handle);
  }
}

}  // namespace services
