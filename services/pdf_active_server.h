// ActivePdfServer: the activePDF server automation object "APServer.Object" as this platform
// provides it — a print session that routes the next documents printed to its printer
// ("activePDF Server") into OutputDirectory + NewDocumentName, through our PDF output.
//
//   StartPrinting()       0, or an error number: 1 no such output directory, 2 no document
//                         name, 3 no runtime to print on; installs the printer for the session
//   SetPrinterAsDefault() makes the session's printer the default and the current printer
//   Wait(seconds)         0 when a document has been written since StartPrinting, else 1;
//                         printing is synchronous here, so there is nothing to wait for
//   StopPrinting()        ends the session; the printer then refuses documents
// Orientation: 1 portrait, 2 landscape (the page's long side across).
#pragma once
#include <memory>
#include <string>

#include "host/core/class_builder.h"
#include "host/core/object.h"

namespace services {

inline constexpr const char* kActivePdfClassName = "APServer.Object";
inline constexpr const char* kActivePdfPrinterName = "activePDF Server";

struct ActivePdfSession {
  bool started = false;
  bool written = false;
  std::string target;  // the document being printed
  int orientation = 1;
};

class ActivePdfServer : public host::Custom {
  HOST_CLASS(ActivePdfServer, host::Custom)
 public:
  ActivePdfServer();

  std::string OutputDirectory;
  std::string NewDocumentName;
  bool UseStaticPool = false;
  int Orientation = 1;

  int StartPrinting();
  bool SetPrinterAsDefault();
  int Wait(double seconds);
  bool StopPrinting();

 private:
  std::shared_ptr<ActivePdfSession> session_;
};

}  // namespace services
