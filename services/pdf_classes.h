// Registers the PDF classes (qxPDF50, qxDistiller, qxPDF40, qxPDF, qxActivePDF, qxPDFAmyuni)
// and the automation objects they create in the global class table; safe to call more than once.
#pragma once

namespace services {

void registerPdfClasses();

}  // namespace services
