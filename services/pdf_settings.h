// What the PDF classes ask of the host: which operating-system family it reports, where its
// system directory is, the Amyuni interface library's name, and the small services the classes
// share (notices, temporary names, file moves).
#pragma once
#include <string>
#include <string_view>

#include "host/core/runtime.h"

namespace services {

// The classes keep the branches for the older Windows family (qxPDF40 hands over to qxPDF, the
// PDF writer's settings live in win.ini); this host always reports the NT family unless a
// runtime is told otherwise.
enum class WindowsFamily { NT, Win9x };

struct PdfSettings : host::RuntimeExtension {
  PdfSettings();
  WindowsFamily family = WindowsFamily::NT;
  // Where "the system directory" points: $VARNEX_SYSTEM_DIR, else /var/lib/varnex/system.
  std::string systemDirectory;
  // The name under which the Amyuni interface library is loaded (SET LIBRARY TO).
  std::string amyuniLibrary = "pdfconverter_interface";
  // The pause of qxPDFAmyuni's "waiting for lock" notice between two lock attempts.
  int amyuniLockPauseMs = 1000;
};

PdfSettings& pdfSettings(host::Runtime& rt);

// The desktop notice that does not wait for the operator.
void showPdfNotice(std::string_view text);

// temp directory + "/" + name, the temp directory without a trailing separator.
std::string tempFile(std::string_view name);

// A new file temp directory + "/" + eight digits + extension, created empty so that no other
// caller gets the same name; empty text when none could be made.
std::string reserveNumericTempFile(std::string_view extension);

// Deletes a file; true when none is there afterwards.
bool deleteFile(const std::string& path);
// Renames from onto to (across file systems by copying); false when it could not.
bool moveFile(const std::string& from, const std::string& to);

// Suspends the calling thread (the module procedure Sleep).
void Sleep(int milliseconds);

}  // namespace services
