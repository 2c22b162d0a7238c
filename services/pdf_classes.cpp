// Class registration of the PDF output classes.
#include "services/pdf_classes.h"

#include "host/core/class_table.h"
#include "host/report/distiller_object.h"
#include "services/pdf_active_server.h"
#include "services/qx_active_pdf.h"
#include "services/qx_pdf.h"
#include "services/qx_pdf40.h"
#include "services/qx_pdf50.h"
#include "services/qx_pdf_amyuni.h"
#include "services/qx_pdf_distiller.h"

namespace services {

// Puts the PDF output classes and the server object into the global class table, after the report
// engine has registered its own. A new class of this module needs its own add call here.
void registerPdfClasses() {
  host::report::registerReportClasses();
  auto& table = host::ClassTable::global();
  table.add<qxPDF50>();
  table.add<qxDistiller>();
  table.add<qxPDF40>();
  table.add<qxPDF>();
  table.add<qxActivePDF>();
  table.add<qxPDFAmyuni>();
  table.add<ActivePdfServer>();
}

}  // namespace services
