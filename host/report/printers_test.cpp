// Tests of printer selection and the drivers: PDF writer to file and to printer (INI file),
// PostScript driver, and the Ghostscript distiller.
#include "host/report/printers.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "host/core/class_table.h"
#include "host/report/distiller.h"
#include "host/report/distiller_object.h"
#include "host/report/report_command.h"
#include "host/report/report_errors.h"
#include "host/report/report_test_support.h"
#include "host/sys/file_io.h"
#include "host/sys/ini_file.h"
#include "host/sys/test_dir.h"

namespace host::report {
namespace {

using testing::MemoryEvaluator;
using testing::MemoryTable;

// Exercises printer selection, both drivers and the distiller by running whole reports and reading
// the produced files back. Each test starts with its own directory, the definition written there
// and a new set of printers, so settings do not carry over. The definition prints a row per record
// and a page count in the footer, which is what expectAllRecords looks for in the PDF text.
constexpr const char* kList = R"(<report title="List" units="mm">
  <pageHeader height="8"><text>Name</text></pageHeader>
  <detail height="5"><field width="60" expr="cName"/>
    <field x="60" width="30" expr="nAmount" format="0.00" align="right"/></detail>
  <pageFooter height="8"><pageNumber format="Page {page} of {pages}"/></pageFooter>
</report>)";

// Runs reports through whichever printer is current in printers_, so a test selects and sets up
// the driver before it calls print.
class PrinterTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(host::sys::writeFile(definition_, kList)); }
  // An empty printFile goes to the printer, anything else to a print file. The table and evaluator
  // are made anew for each call, so no run depends on an earlier one's position in the data.
  ReportOutcome print(const std::string& printFile, int records = 120) {
    MemoryTable table = testing::memberTable(records);
    MemoryEvaluator eval(table);
    return printReport({definition_, "", printFile}, printers_.current(), table, eval);
  }
  // Looks for names from "Member 0001" up to the record count, zero-padded to four digits. A
  // failed ASSERT here leaves only this helper, so the calling test goes on.
  void expectAllRecords(const std::string& pdf, int records = 120) {
    std::string text = testing::pdfText(pdf);
    char name[32];
    for (int i = 1; i <= records; ++i) {
      std::snprintf(name, sizeof name, "Member %04d", i);
      ASSERT_NE(text.find(name), std::string::npos) << name << " in " << pdf;
    }
    EXPECT_NE(text.find("Page 1 of "), std::string::npos);
  }
  // Must stay before definition_, whose initializer uses it; members are initialized in
  // declaration order.
  host::sys::TestDir dir_;
  std::string definition_ = dir_ / "list.xml";
  Printers printers_;
};

TEST_F(PrinterTest, SelectionByNameUnknownPrinterAndResetToDefault) {
  EXPECT_EQ(printers_.current().name(), "Acrobat PDFWriter");
  // The lower-case name matches, and name() still gives the driver's own spelling.
  ASSERT_FALSE(printers_.select("apple color lw 12/660 ps").failed());
  EXPECT_EQ(printers_.current().name(), "Apple Color LW 12/660 PS");

  host::Error e = printers_.select("Acrobat Distiller 9");
  ASSERT_TRUE(e.failed());
  EXPECT_EQ(e.number, kErrPrinterNotInstalled);
  EXPECT_EQ(e.message, "Printer 'Acrobat Distiller 9' is not installed");
  EXPECT_EQ(printers_.current().name(), "Apple Color LW 12/660 PS");  // unchanged

  printers_.resetToDefault();
  EXPECT_EQ(printers_.current().name(), "Acrobat PDFWriter");
  // A refused default leaves the old one, and an accepted one shows only after the reset.
  EXPECT_TRUE(printers_.setDefaultPrinter("nope").failed());
  ASSERT_FALSE(printers_.setDefaultPrinter("Apple Color LW 12/660 PS").failed());
  printers_.resetToDefault();
  EXPECT_EQ(printers_.current().name(), "Apple Color LW 12/660 PS");

  // Each runtime has its own selection.
  host::Runtime a, b;
  ASSERT_FALSE(Printers::of(a).select("Apple Color LW 12/660 PS").failed());
  EXPECT_EQ(Printers::of(b).current().name(), "Acrobat PDFWriter");
}

// Under the default naming the PDF takes the changed extension and nothing appears under the print
// file's own name. The second run appends instead, giving another PDF beside the first.
TEST_F(PrinterTest, PdfWriterToPrintFileWritesThePdfBesideIt) {
  std::string printFile = dir_ / "_abc123456.ps";
  ReportOutcome r = print(printFile);
  ASSERT_FALSE(r.error.failed()) << r.error.message;
  EXPECT_FALSE(std::filesystem::exists(printFile));
  expectAllRecords(dir_ / "_abc123456.pdf");

  printers_.pdfWriter().setPrintFileNaming(PdfWriterDriver::PrintFileNaming::AppendExtension);
  r = print(printFile);
  ASSERT_FALSE(r.error.failed()) << r.error.message;
  expectAllRecords(dir_ / "_abc123456.ps.pdf");
}

// Takes the INI file from unset, to an empty key, to a usable target, then to landscape paper. The
// driver reads the file on each print, so later writeIniValue calls take effect without another
// setIniFile.
TEST_F(PrinterTest, PdfWriterToPrinterWritesTheFileItsIniNames) {
  // No INI file set: a clear error, nothing written.
  ReportOutcome r = print("");
  ASSERT_TRUE(r.error.failed());
  EXPECT_EQ(r.error.number, kErrPrintOutput);
  EXPECT_NE(r.error.message.find("PDFFileName"), std::string::npos) << r.error.message;

  std::string ini = dir_ / "__pdf.ini";
  std::string target = dir_ / "__qxpdf.pdf";
  ASSERT_TRUE(host::sys::writeIniValue(ini, "Acrobat PDFWriter", "PDFFileName", ""));
  printers_.pdfWriter().setIniFile(ini);
  r = print("");
  ASSERT_TRUE(r.error.failed());  // the key is there but empty
  EXPECT_NE(r.error.message.find(ini), std::string::npos) << r.error.message;

  ASSERT_TRUE(host::sys::writeIniValue(ini, "Acrobat PDFWriter", "PDFFileName", target));
  r = print("");
  ASSERT_FALSE(r.error.failed()) << r.error.message;
  expectAllRecords(target);
  // Sixteen characters cover both sizes and the blank after them, leaving out whatever follows.
  EXPECT_EQ(testing::pdfInfo(target, "Page size").substr(0, 16), "595.28 x 841.89 ");

  // orient=2 turns the paper: the same report on landscape pages, fewer of them.
  int portraitPages = r.pages;
  ASSERT_TRUE(host::sys::writeIniValue(ini, "Acrobat PDFWriter", "orient", "2"));
  r = print("");
  ASSERT_FALSE(r.error.failed()) << r.error.message;
  EXPECT_EQ(testing::pdfInfo(target, "Page size").substr(0, 16), "841.89 x 595.28 ");
  EXPECT_GT(r.pages, portraitPages);  // shorter pages hold fewer rows
  expectAllRecords(target);
}

// Prints once to PostScript and feeds that one file to the distiller by function and by automation
// object, so both PDFs can be checked against the same 300 records.
TEST_F(PrinterTest, PostScriptDriverAndDistillerMakeAPdf) {
  ASSERT_FALSE(printers_.select(kPostScriptPrinterName).failed());
  std::string ps = dir_ / "_ps0000001.ps";
  ReportOutcome r = print(ps, 300);
  ASSERT_FALSE(r.error.failed()) << r.error.message;
  EXPECT_EQ(host::sys::readFile(ps).value_or("").substr(0, 4), "%!PS");

  // A "%" in the target name is a plain character, not a page pattern.
  std::string pdf = dir_ / "out 100%d.pdf";
  host::Error err;
  EXPECT_EQ(FileToPDF(ps, pdf, "", &err), 1) << err.message;
  expectAllRecords(pdf, 300);
  EXPECT_EQ(testing::pdfInfo(pdf, "Pages"), std::to_string(r.pages));
  EXPECT_TRUE(std::filesystem::exists(ps));  // the PostScript stays

  ASSERT_FALSE(distillToPdf(ps, dir_ / "small.pdf", "screen").failed());

  // The same through the automation object, created by name as scripts create it.
  registerReportClasses();
  host::Error err2;
  host::Ref<host::Object> o = host::createObject("PDFDISTILLER.PDFDistiller.1", {}, &err2);
  ASSERT_TRUE(o) << err2.message;
  std::vector<host::Value> args{host::Value(ps), host::Value(dir_ / "auto.pdf"), host::Value("")};
  host::Value result;
  ASSERT_EQ(o->callMethod("FileToPDF", args, result), host::CallStatus::Ok);
  EXPECT_EQ(result.number(), 1);
  expectAllRecords(dir_ / "auto.pdf", 300);
  // Only the input changes; the call itself still returns Ok, and the failure shows as result 0
  // with the reason in cLastError.
  args[0] = host::Value(dir_ / "none.ps");
  ASSERT_EQ(o->callMethod("FileToPDF", args, result), host::CallStatus::Ok);
  EXPECT_EQ(result.number(), 0);
  host::Value why;
  ASSERT_TRUE(o->getProperty("cLastError", why));
  EXPECT_NE(why.str().find("does not exist"), std::string::npos);

  // To the printer it spools into its directory.
  printers_.postScript().setSpoolDirectory(dir_ / "spool");
  // The PostScript printer selected at the top is still current, and the empty print file sends
  // this run to its spool directory.
  r = print("", 10);
  ASSERT_FALSE(r.error.failed()) << r.error.message;
  EXPECT_EQ(host::sys::readFile(printers_.postScript().lastSpoolFile()).value_or("").substr(0, 4),
            "%!PS");
}

// Each case must return 0, give kErrDistiller with a matching message and leave neither the PDF
// nor a ".part" file behind.
TEST_F(PrinterTest, DistillerFailuresLeaveNoPdf) {
  std::string garbage = dir_ / "garbage.ps";
  // Starts with the PostScript header but is malformed after it, so the failure comes from running
  // Ghostscript and not from a missing input.
  ASSERT_TRUE(host::sys::writeFile(garbage, "%!PS\n this is not ( PostScript } at all\n"));
  struct Case {
    std::string input;
    const char* options;
    const char* message;
  } cases[] = {
      {dir_ / "missing.ps", "", "does not exist"},
      {garbage, "", "Ghostscript failed"},
      {garbage, "/tmp/evil.joboptions", "unknown job options"},
  };
  for (const Case& c : cases) {
    std::string pdf = dir_ / "out.pdf";
    host::Error err;
    EXPECT_EQ(FileToPDF(c.input, pdf, c.options, &err), 0);
    EXPECT_EQ(err.number, kErrDistiller);
    EXPECT_NE(err.message.find(c.message), std::string::npos) << err.message;
    EXPECT_FALSE(std::filesystem::exists(pdf));
  }
  for (auto& e : std::filesystem::directory_iterator(dir_.path()))
    EXPECT_NE(e.path().extension(), ".part") << e.path();

  // The input exists here, so the error has to come from starting the program.
  DistillerOptions noGs;
  noGs.program = dir_ / "no-such-gs";
  host::Error e = distillToPdf(garbage, dir_ / "x.pdf", "", noGs);
  ASSERT_TRUE(e.failed());
  EXPECT_NE(e.message.find("cannot start"), std::string::npos) << e.message;
}

}  // namespace
}  // namespace host::report
