// qxPDF: a report to a PDF file through the PDF writer printing "to the printer", which writes
// every document to the one file named by PDFFileName in its INI file (cTempOutputFile).
//
// Since all documents go to that one file, printing is serialised across the processes of the
// machine by the PDF semaphore (pdf_semaphore.h): PrintReport takes it, prints, waits up to
// nTimeout seconds for the driver's file, moves it onto the output file and releases it.
//
//   loPDF = CREATEOBJECT("qxPDF", "WINNT")   && Init -> SetAcrobatIniFile
//   llOk = loPDF.PrintReport("rpt/members", lcPdfFile)
//
// The class has no cErrorMsg: a failure is a false result (the report's own error, when the
// report engine refused it, is kept for C++ callers in lastError()).
#pragma once
#include <initializer_list>
#include <span>
#include <string>
#include <utility>

#include "host/core/class_builder.h"
#include "host/core/object.h"
#include "host/core/runtime.h"
#include "services/pdf_semaphore.h"

namespace services {

class qxPDF : public host::Custom {
  HOST_CLASS(qxPDF, host::Custom)
 public:
  qxPDF();

  double nTimeout = 20;  // seconds
  std::string cPrinterDriver = "Acrobat PDFWriter";
  std::string cTempOutputFile;  // temp directory + "/__qxpdf.pdf"

  bool Init(const std::string& iniFile);
  // iniFile: "WIN95" (win.ini of the Windows directory), "WINNT" or empty (the PDF writer's INI
  // under the system directory's spool\DRIVERS\W32X86), or a path. True when the file exists
  // and was written.
  bool SetAcrobatIniFile(const std::string& iniFile, bool interactive);
  void SetLandscapeMode(bool landscape);
  bool PrintReport(const std::string& report, const std::string& outputFile,
                   const std::string& extraClauses);
  std::string PrintReportToString(const std::string& report, const std::string& extraClauses);
  bool QuickReport(const std::string& outputFile, const std::string& extraClauses);
  std::string QuickReportToString(const std::string& extraClauses);
  void Destroy() override;

  const std::string& acrobatIni() const { return cAcrobatIni; }
  const std::string& semaphoreFile() const { return cSemaphoreFile; }
  const host::Error& lastError() const { return lastError_; }

 protected:
  bool LockSemaphore();
  void UnlockSemaphore();

  std::string cAcrobatIni;
  std::string cSemaphoreFile;  // temp directory + "/qxPDF", a table

 private:
  bool writeIni(std::initializer_list<std::pair<const char*, std::string>> keys);
  bool printLocked(host::Runtime& rt, const std::string& report, const std::string& outputFile,
                   const std::string& extraClauses);

  host::Runtime* runtime_ = nullptr;  // where the semaphore table is open
  bool interactive_ = false;
  host::Error lastError_;
};

}  // namespace services
