// The Amyuni PDF Converter's interface library as this platform provides it: a library loaded
// into a runtime by name (the name is the setting PdfSettings::amyuniLibrary) whose functions
// drive a printer of our own that writes PDF.
//
//   handle = DriverInit(printerName)       installs the printer under that name; 0 on failure
//   FileNameOptions(handle, options)       NoPrompt 1, UseFileName 2, Broadcast 32
//   DefaultFileName(handle, fileName)      where the next document goes with UseFileName
//   DriverEnd(handle)                      the printer refuses documents afterwards
//
// Until the library is loaded these are the empty procedures the PDF module declares: they do
// nothing and return 0. Without UseFileName the real driver would ask the operator for a file
// name; a server has no operator, so the printer then refuses the document with an error.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "host/core/error.h"
#include "host/core/runtime.h"

namespace services {

inline constexpr const char* kAmyuniLibraryName = "pdfconverter_interface";

enum AmyuniOption : int { kAmyuniNoPrompt = 1, kAmyuniUseFileName = 2, kAmyuniBroadcast = 32 };

// Loads the library of that name into the runtime; false with err (error 1) for a name that is
// not the interface library.
bool loadAmyuniLibrary(host::Runtime& rt, std::string_view name, host::Error& err);
void unloadAmyuniLibrary(host::Runtime& rt);
bool amyuniLibraryLoaded(host::Runtime& rt);

int64_t DriverInit(host::Runtime& rt, std::string_view printerName);
void FileNameOptions(host::Runtime& rt, int64_t handle, int options);
void DefaultFileName(host::Runtime& rt, int64_t handle, std::string_view fileName);
void DriverEnd(host::Runtime& rt, int64_t handle);

}  // namespace services
