// The PDF classes printing a real table through the report engine and our print drivers.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "host/core/class_table.h"
#include "host/core/text.h"
#include "host/lang/lang.h"
#include "host/report/printers.h"
#include "host/sys/ini_file.h"
#include "host/sys/machine_settings.h"
#include "host/sys/path.h"
#include "host/sys/test_dir.h"
#include "http/response_hooks.h"
#include "services/pdf_amyuni_library.h"
#include "services/pdf_classes.h"
#include "services/pdf_semaphore.h"
#include "services/pdf_settings.h"
#include "services/pdf_test_support.h"
#include "services/qx_pdf.h"
#include "services/qx_pdf40.h"
#include "services/report_print.h"

namespace services {
namespace {

using host::Value;
namespace fs = std::filesystem;

// A PDF writer that takes the report and writes nothing, as a driver that has hung would.
class SilentPdfWriter : public host::report::PdfWriterDriver {
 public:
  // An empty Error means success, so the caller learns of the missing output only by looking for
  // the file.
  host::Error printToFile(const host::report::LaidOutReport&, std::string_view) override {
    return {};
  }
  host::Error printToPrinter(const host::report::LaidOutReport&) override { return {}; }
};

// Gives each test its own directories, a runtime made current by scope_, a table of 500 members
// and a list of the status messages shown. TMPDIR points at temp_, which lets tempFiles see what
// the classes leave behind.
class PdfClassesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registerPdfClasses();
    ::setenv("TMPDIR", temp_.path().c_str(), 1);
    ::setenv("VARNEX_REGISTRY", (dir_ / "registry.ini").c_str(), 1);
    rt_.settings().deleted = true;
    // The sink holds a pointer to this fixture, so TearDown must take it out before the fixture
    // goes.
    host::setStatusMessageSink([this](std::string_view text, int) { notices_.emplace_back(text); });
    host::sys::writeFile(dir_ / "members.xml", testing::memberListDefinition());
    // The INI file has to exist beforehand: qxPDF refuses a path that is not there, as
    // QxPdfIniHandling shows.
    host::sys::writeFile(dir_ / "pdfwriter.ini", "[Acrobat PDFWriter]\nPDFFileName=\n");
    host::Error err;
    ASSERT_TRUE(testing::createMemberTable(rt_, dir_ / "members", 500, err)) << err.message;
    // Keeps the wait for a held semaphore short: two failed tries cost about 100 ms.
    pdfSettings(rt_).amyuniLockPauseMs = 50;
  }
  void TearDown() override {
    host::setStatusMessageSink({});
    ::unsetenv("TMPDIR");
  }

  // A failed creation is recorded but does not stop the test; the empty reference comes back, so a
  // caller that goes on to use it should assert first.
  host::Ref<host::Object> create(const std::string& cls, std::vector<Value> args = {}) {
    host::Error err;
    auto o = host::createObject(cls, args, &err);
    EXPECT_TRUE(o) << cls << ": " << err.message;
    return o;
  }
  // qxPDF's Init takes the PDF writer's INI file; the others take nothing.
  std::vector<Value> initArgs(const std::string& cls) {
    if (cls == "qxPDF") return {Value(dir_ / "pdfwriter.ini")};
    return {};
  }
  // A call that does not end in Ok fails the test with the method's name. A method that merely
  // returns false is still Ok, and its result is left for the caller to judge.
  Value call(host::Object& o, const std::string& method, std::vector<Value> args) {
    Value result;
    host::Error err;
    EXPECT_EQ(o.callMethod(method, args, result, &err), host::CallStatus::Ok)
        << method << ": " << err.message;
    return result;
  }
  std::string errorMsg(host::Object& o) {
    Value v = o.get("cErrorMsg");  // qxPDF has none
    return v.isText() ? v.str() : std::string();
  }
  // Files left in the temp directory (the semaphore table aside).
  std::vector<std::string> tempFiles() {
    std::vector<std::string> out;
    for (auto& e : fs::directory_iterator(temp_.path())) {
      std::string name = e.path().filename().string();
      // The prefix must stand at the start and in this case: "qxPDF." plus any extension is
      // skipped, while the output file "__qxpdf.pdf" is still reported.
      if (name.rfind("qxPDF.", 0) != 0) out.push_back(name);
    }
    return out;
  }
  // Affects the PDF writer of rt_ for the rest of the test, including objects created earlier.
  void silencePdfWriter() {
    host::report::Printers::of(rt_).install(std::make_unique<SilentPdfWriter>());
  }

  // The order of these members matters. scope_ needs rt_ to exist, and as destruction runs
  // backwards, the scope and the runtime end before the directories they used.
  host::sys::TestDir dir_, temp_;
  host::Runtime rt_;
  host::RuntimeScope scope_{rt_};
  std::vector<std::string> notices_;
};

// Runs each class over the same table and expects all 500 members in the PDF, with no error
// message.
TEST_F(PdfClassesTest, EveryClassPrintsTheWholeTable) {
  struct Case {
    const char* cls;
    std::vector<Value> init;
  };
  const std::vector<Case> cases = {
      {"qxPDF50", {}},     {"qxDistiller", {}},
      {"qxPDF40", {}},     {"qxPDF", {Value(dir_ / "pdfwriter.ini")}},
      {"qxActivePDF", {}}, {"qxPDFAmyuni", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cls);
    auto pdf = create(c.cls, c.init);
    ASSERT_TRUE(pdf);
    // Lower case: qxActivePDF lower-cases the output name.
    std::string out = dir_ / (host::lower(c.cls) + ".pdf");
    EXPECT_TRUE(call(*pdf, "PrintReport", {Value(dir_ / "members.xml"), Value(out)}).logical())
        << errorMsg(*pdf);
    EXPECT_EQ(errorMsg(*pdf), "");
    testing::expectMemberList(out, 500);
    // qxActivePDF leaves its own printer selected after printing, so the next class would not
    // start from the default one.
    host::report::Printers::of(rt_).resetToDefault();
  }
  // Nothing is left behind but the distiller's PostScript print file.
  for (const std::string& name : tempFiles())
    EXPECT_EQ(host::sys::justExtension(name), "ps") << name;
}

// The third argument is passed on as report clauses: "NEXT 30" must cut the list to 30 of the 500
// members. Afterwards the members table must still be the current one, although printing may have
// changed work areas on the way.
TEST_F(PdfClassesTest, ClausesReachTheReportAndTheTableStaysSelected) {
  auto pdf = create("qxPDF50");
  std::string out = dir_ / "next.pdf";
  ASSERT_TRUE(call(*pdf, "PrintReport", {Value(dir_ / "members.xml"), Value(out), Value("NEXT 30")})
                  .logical())
      << errorMsg(*pdf);
  testing::expectMemberList(out, 30);
  ASSERT_NE(host::data::dataSession(rt_).current(), nullptr);
  EXPECT_TRUE(host::iequals(host::data::dataSession(rt_).current()->alias(), "members"));
}

// The document comes back as a string, and the temporary PDF it was read from must be gone each
// time.
TEST_F(PdfClassesTest, ToStringReturnsTheDocumentAndDeletesItsFile) {
  for (const char* cls : {"qxPDF50", "qxPDF", "qxActivePDF", "qxPDFAmyuni"}) {
    SCOPED_TRACE(cls);
    auto pdf = create(cls, initArgs(cls));
    std::string bytes = call(*pdf, "PrintReportToString", {Value(dir_ / "members.xml")}).str();
    EXPECT_EQ(bytes.substr(0, 5), "%PDF-");
    // The checks work on files, so the returned bytes are written out again before the members are
    // counted.
    host::sys::writeFile(dir_ / "copy.pdf", bytes);
    testing::expectMemberList(dir_ / "copy.pdf", 500);
    EXPECT_EQ(tempFiles(), std::vector<std::string>{});
  }
}

// Covers two failures: a report definition that is cut short, and a driver that accepts the report
// without writing. Both must return an empty string and leave the temp directory empty.
TEST_F(PdfClassesTest, ToStringFailuresReturnNothingAndLeaveNoFile) {
  host::sys::writeFile(dir_ / "broken.xml",
                       "<report><detail height='5'><field expr='nAmount * '/>");
  auto pdf50 = create("qxPDF50");
  EXPECT_EQ(call(*pdf50, "PrintReportToString", {Value(dir_ / "broken.xml")}).str(), "");
  EXPECT_NE(errorMsg(*pdf50), "");

  // qxPDF names its file before printing; the time-out must not leave it behind.
  silencePdfWriter();
  auto pdf = create("qxPDF", initArgs("qxPDF"));
  // The number 0.3 with one decimal: a short time-out, since the silent writer will never produce
  // the file.
  pdf->setProperty("nTimeout", Value(0.3, 1));
  EXPECT_EQ(call(*pdf, "PrintReportToString", {Value(dir_ / "members.xml")}).str(), "");
  EXPECT_EQ(call(*pdf, "QuickReportToString", {}).str(), "");
  EXPECT_EQ(tempFiles(), std::vector<std::string>{});
}

// A quick report needs no definition; it is built from the fields of the table in the current work
// area. The clause "NEXT 100" must give members 1 to 100 in order, with headings and page numbers.
TEST_F(PdfClassesTest, QuickReportListsTheFieldsOfTheCurrentTable) {
  auto pdf = create("qxPDF50");
  std::string out = dir_ / "quick.pdf";
  ASSERT_TRUE(call(*pdf, "QuickReport", {Value(out), Value("NEXT 100")}).logical())
      << errorMsg(*pdf);
  std::string text = testing::pdfText(out);
  for (const char* name : {"CNAME", "CCITY", "NAMOUNT", "DJOINED", "MEMBERS"})
    EXPECT_NE(text.find(name), std::string::npos) << name;
  std::vector<int> expected;
  for (int i = 1; i <= 100; ++i) expected.push_back(i);
  EXPECT_EQ(testing::memberNumbers(text), expected);
  EXPECT_NE(text.find("150.00"), std::string::npos);  // NAMOUNT of member 100
  EXPECT_NE(text.find("Page 1 of "), std::string::npos);

  // Without arguments the string variant reports on the current table, and its temporary file must
  // be gone too.
  std::string bytes = call(*pdf, "QuickReportToString", {}).str();
  EXPECT_EQ(bytes.substr(0, 5), "%PDF-");
  EXPECT_EQ(tempFiles(), std::vector<std::string>{});

  host::data::dataSession(rt_).select(0);  // an empty work area
  EXPECT_FALSE(call(*pdf, "QuickReport", {Value(out)}).logical());
  EXPECT_EQ(errorMsg(*pdf), "No table is open in the current work area.");
}

TEST_F(PdfClassesTest, AWideTableGetsLandscapePaper) {
  host::data::FieldList fields;
  for (int i = 1; i <= 12; ++i)
    fields.push_back({"FIELD" + std::to_string(i), host::Type::Character, 20, 0, false});
  host::Error err;
  auto& session = host::data::dataSession(rt_);
  ASSERT_GT(session.createCursor("wide", fields, err), 0) << err.message;
  // Values are given by field index from 0, so 0 fills FIELD1 and 11 fills FIELD12. The fields
  // between stay empty.
  for (int r = 1; r <= 3; ++r)
    ASSERT_TRUE(session.current()->append(
        {{0, Value("Row " + std::to_string(r))}, {11, Value("Last " + std::to_string(r))}}, err));
  auto pdf = create("qxPDF50");
  std::string out = dir_ / "wide.pdf";
  ASSERT_TRUE(call(*pdf, "QuickReport", {Value(out)}).logical()) << errorMsg(*pdf);
  EXPECT_NE(testing::pdfInfo(out, "Page size").find("841.89 x 595.28"), std::string::npos);
  std::string text = testing::pdfText(out);
  // FIELD12 and "Last 3" stand in the last column; finding them shows that the right-hand side was
  // not cut off.
  for (const char* word : {"FIELD1", "FIELD12", "Row 3", "Last 3"})
    EXPECT_NE(text.find(word), std::string::npos) << word;
}

// Selecting a printer that is not installed must end in false, a message in cErrorMsg and one
// status notice, without an error raised through the call.
TEST_F(PdfClassesTest, UnknownPrinterIsAMessageNotAnInterruption) {
  for (const char* cls : {"qxPDF50", "qxDistiller", "qxPDF40", "qxPDFAmyuni"}) {
    SCOPED_TRACE(cls);
    // The notices of the class before would otherwise still be in the list, and the comparison
    // below is with exactly one entry.
    notices_.clear();
    auto pdf = create(cls);
    pdf->setProperty("cPrinterDriver", Value("Plotter 9000"));
    std::string out = dir_ / "none.pdf";
    EXPECT_FALSE(call(*pdf, "PrintReport", {Value(dir_ / "members.xml"), Value(out)}).logical());
    EXPECT_EQ(errorMsg(*pdf), "Couldn't set printer to Plotter 9000");
    EXPECT_EQ(notices_, std::vector<std::string>{"ERROR: Printer 'Plotter 9000' is not installed"});
    EXPECT_FALSE(host::sys::fileExists(out));
  }
  // The semaphore of qxPDFAmyuni was released on the way out.
  host::Error err;
  PdfSemaphore semaphore(tempFile("qxPDF"));
  // The try is made from a second runtime, because a lock left by rt_ would stop another runtime
  // but need not stop rt_ itself.
  host::Runtime other;
  EXPECT_TRUE(semaphore.tryLock(other, err)) << err.message;
}

// The silent writer reports success, so these classes can notice the failure only by the absent
// file.
TEST_F(PdfClassesTest, MissingDriverOutputIsOutputFileNotCreated) {
  silencePdfWriter();
  for (const char* cls : {"qxPDF50", "qxPDF40"}) {
    SCOPED_TRACE(cls);
    auto pdf = create(cls);
    std::string out = dir_ / "none.pdf";
    // An old file is put in place first. Had it survived, it would pass for new output, so it must
    // be deleted before printing and be absent afterwards.
    host::sys::writeFile(out, "old");
    EXPECT_FALSE(call(*pdf, "PrintReport", {Value(dir_ / "members.xml"), Value(out)}).logical());
    EXPECT_EQ(errorMsg(*pdf), "Output file not created");
    EXPECT_FALSE(host::sys::fileExists(out));
  }
}

// Tries an empty output name and a directory that does not exist. Both must fail, and neither may
// leave an intermediate file in the temp directory.
TEST_F(PdfClassesTest, AnOutputFileThatCannotBeWrittenLeavesNothingBehind) {
  for (const char* cls : {"qxPDF50", "qxPDF40", "qxPDF"}) {
    SCOPED_TRACE(cls);
    auto pdf = create(cls, initArgs(cls));
    for (const std::string& out : {std::string(), dir_ / "no/such/dir/x.pdf"}) {
      EXPECT_FALSE(
          call(*pdf, "PrintReport", {Value(dir_ / "members.xml"), Value(out), Value("NEXT 2")})
              .logical());
      if (std::string(cls) != "qxPDF") {
        EXPECT_EQ(errorMsg(*pdf), "Output file not created");
      }
      EXPECT_EQ(tempFiles(), std::vector<std::string>{});
    }
  }
}

// The two classes expect the driver to name its file differently. qxPDF40 works with the appended
// extension and qxPDF50 with the changed one, so the driver's naming mode decides which of them
// finds its output.
TEST_F(PdfClassesTest, Pdf40LooksForTheAppendedNameAndPdf50ForTheChangedOne) {
  // A PDF writer left on the older naming is put back after qxPDF40, and qxPDF50 does not find
  // its output under the other name.
  auto& writer = host::report::Printers::of(rt_).pdfWriter();
  using Naming = host::report::PdfWriterDriver::PrintFileNaming;
  auto pdf40 = create("qxPDF40");
  ASSERT_TRUE(call(*pdf40, "PrintReport",
                   {Value(dir_ / "members.xml"), Value(dir_ / "a.pdf"), Value("NEXT 5")})
                  .logical());
  // qxPDF40 changes the mode for its own printing only; the driver must be back on ChangeExtension
  // after it.
  EXPECT_EQ(writer.printFileNaming(), Naming::ChangeExtension);
  writer.setPrintFileNaming(Naming::AppendExtension);
  auto pdf50 = create("qxPDF50");
  // With the driver still appending the extension, the document is written under a name that
  // qxPDF50 does not look for, and it counts as not created.
  EXPECT_FALSE(call(*pdf50, "PrintReport",
                    {Value(dir_ / "members.xml"), Value(dir_ / "b.pdf"), Value("NEXT 5")})
                   .logical());
  EXPECT_EQ(errorMsg(*pdf50), "Output file not created");
  writer.setPrintFileNaming(Naming::ChangeExtension);
  // On the NT family Init tells the driver not to open a viewer.
  EXPECT_EQ(host::sys::readRegistryString(host::sys::RegistryRoot::CurrentUser,
                                          "Software\\Adobe\\Acrobat PDFWriter", "bExecViewer"),
            std::optional<std::string>("0"));
}

// On this family qxPDF40 holds a qxPDF object and lets it do the printing. The family and the
// directories are set before creation, since the inner object picks its INI file while it is being
// made.
TEST_F(PdfClassesTest, Pdf40OnTheOlderFamilyHandsOverToQxPdf) {
  pdfSettings(rt_).family = WindowsFamily::Win9x;
  pdfSettings(rt_).systemDirectory = dir_ / "windows/system";
  fs::create_directories(dir_ / "windows/system");
  host::sys::writeFile(dir_ / "windows/win.ini", "[windows]\nload=\n");
  auto pdf = create("qxPDF40");
  auto* pdf40 = dynamic_cast<qxPDF40*>(pdf.get());
  ASSERT_TRUE(pdf40 && pdf40->win95());
  auto* old = dynamic_cast<qxPDF*>(pdf40->oldPdf().get());
  ASSERT_TRUE(old);
  // win.ini is expected one level above the system directory: "windows/system" leads to
  // "windows/win.ini".
  EXPECT_EQ(old->acrobatIni(), dir_ / "windows/win.ini");
  // Creating the object is enough to write the driver's output name into the INI file, before
  // anything is printed.
  EXPECT_EQ(host::sys::readIniValue(dir_ / "windows/win.ini", "Acrobat PDFWriter", "PDFFileName"),
            old->cTempOutputFile);
  std::string out = dir_ / "old.pdf";
  ASSERT_TRUE(call(*pdf, "PrintReport", {Value(dir_ / "members.xml"), Value(out)}).logical());
  testing::expectMemberList(out, 500);
  // A failure shows only in the result.
  old->nTimeout = 0.2;
  silencePdfWriter();
  EXPECT_FALSE(call(*pdf, "PrintReport", {Value(dir_ / "members.xml"), Value(out)}).logical());
  // The inner qxPDF has no cErrorMsg, so the outer object has no text to pass on and its own
  // message stays empty.
  EXPECT_EQ(errorMsg(*pdf), "");
}

// The driver takes the report but no file appears, so PrintReport must wait out nTimeout and then
// return false.
TEST_F(PdfClassesTest, QxPdfGivesUpWhenTheDriverNeverWritesItsFile) {
  silencePdfWriter();
  auto pdf = create("qxPDF", {Value(dir_ / "pdfwriter.ini")});
  pdf->setProperty("nTimeout", Value(0.5, 1));
  std::string out = dir_ / "late.pdf";
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(call(*pdf, "PrintReport", {Value(dir_ / "members.xml"), Value(out)}).logical());
  double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The lower bound shows that the whole half second was waited. The upper one is wide, to allow
  // for a slow machine while still catching a wait that ignores nTimeout.
  EXPECT_GE(waited, 0.5);
  EXPECT_LT(waited, 5.0);
  EXPECT_FALSE(host::sys::fileExists(out));
  // The semaphore was released.
  host::Runtime other;
  host::Error err;
  EXPECT_TRUE(PdfSemaphore(tempFile("qxPDF")).tryLock(other, err)) << err.message;
}

// While another runtime holds the semaphore, qxPDF and qxPDFAmyuni must both give up by
// themselves. nTimeout is a time for the first and a number of tries for the second.
TEST_F(PdfClassesTest, QxPdfWaitsForTheSemaphoreOnlyItsTimeOut) {
  host::Runtime holder;  // another runtime: its own work area, its own lock
  host::Error err;
  PdfSemaphore semaphore(tempFile("qxPDF"));
  ASSERT_TRUE(semaphore.tryLock(holder, err)) << err.message;
  auto pdf = create("qxPDF", {Value(dir_ / "pdfwriter.ini")});
  pdf->setProperty("nTimeout", Value(0.3, 1));
  EXPECT_FALSE(
      call(*pdf, "PrintReport", {Value(dir_ / "members.xml"), Value(dir_ / "x.pdf")}).logical());
  auto amyuni = create("qxPDFAmyuni");
  amyuni->setProperty("nTimeout", Value(2));
  notices_.clear();
  EXPECT_FALSE(
      call(*amyuni, "PrintReport", {Value(dir_ / "members.xml"), Value(dir_ / "y.pdf")}).logical());
  // Two notices belong to nTimeout 2: one after each failed try in the loop. The last try after
  // the loop shows none.
  EXPECT_EQ(notices_, (std::vector<std::string>{"waiting for lock", "waiting for lock"}));
  semaphore.unlock(holder);
  // The same qxPDF object prints once the lock is free, so a failed wait leaves it usable.
  EXPECT_TRUE(call(*pdf, "PrintReport",
                   {Value(dir_ / "members.xml"), Value(dir_ / "x.pdf"), Value("NEXT 3")})
                  .logical());
  testing::expectMemberList(dir_ / "x.pdf", 3);
}

// Follows the driver's INI entries through creation, landscape mode, reset and Destroy, then tries
// the ways of naming the INI file.
TEST_F(PdfClassesTest, QxPdfIniHandling) {
  std::string ini = dir_ / "pdfwriter.ini";
  auto get = [&](const char* key) {
    return host::sys::readIniValue(ini, "Acrobat PDFWriter", key);
  };
  auto obj = create("qxPDF", {Value(ini)});
  auto* pdf = dynamic_cast<qxPDF*>(obj.get());
  ASSERT_TRUE(pdf);
  EXPECT_EQ(pdf->cTempOutputFile, tempFile("__qxpdf.pdf"));
  EXPECT_EQ(pdf->semaphoreFile(), tempFile("qxPDF"));
  EXPECT_EQ(get("PDFFileName"), pdf->cTempOutputFile);
  EXPECT_EQ(get("bDocInfo"), "0");
  EXPECT_EQ(get("bExecViewer"), "0");
  // Without an argument landscape is switched on, written as orient 2; false empties the entry
  // again.
  call(*obj, "SetLandscapeMode", {});
  EXPECT_EQ(get("orient"), "2");
  call(*obj, "SetLandscapeMode", {Value(false)});
  EXPECT_EQ(get("orient"), "");
  // With true as second argument the file gets its resting values back: no output name, and
  // bDocInfo at 1. The call with false below sets it up for printing again.
  EXPECT_TRUE(call(*obj, "SetAcrobatIniFile", {Value(ini), Value(true)}).logical());
  EXPECT_EQ(get("PDFFileName"), "");
  EXPECT_EQ(get("bDocInfo"), "1");
  EXPECT_TRUE(call(*obj, "SetAcrobatIniFile", {Value(ini), Value(false)}).logical());
  call(*obj, "SetLandscapeMode", {Value(true)});
  // Landscape paper turns the portrait member list.
  std::string out = dir_ / "wide.pdf";
  ASSERT_TRUE(call(*obj, "PrintReport", {Value(dir_ / "members.xml"), Value(out), Value("NEXT 5")})
                  .logical());
  EXPECT_NE(testing::pdfInfo(out, "Page size").find("841.89 x 595.28"), std::string::npos)
      << testing::pdfInfo(out, "Page size");
  // Landscape was still on here, so Destroy has to clear orient as well as the output name.
  call(*obj, "Destroy", {});
  EXPECT_EQ(get("orient"), "");
  EXPECT_EQ(get("PDFFileName"), "");

  // The named choices, and a path that does not exist: false, nothing written.
  pdfSettings(rt_).systemDirectory = dir_ / "sys";
  // "WINNT" stands for a fixed path below the system directory. The file is not there yet, so the
  // result is false, but acrobatIni already gives the new path.
  EXPECT_FALSE(call(*obj, "SetAcrobatIniFile", {Value("WINNT"), Value(false)}).logical());
  EXPECT_EQ(pdf->acrobatIni(), dir_ / "sys/spool/DRIVERS/W32X86/__pdf.ini");
  // An empty name fails too and keeps the path chosen before.
  EXPECT_FALSE(call(*obj, "SetAcrobatIniFile", {Value(""), Value(false)}).logical());
  EXPECT_EQ(pdf->acrobatIni(), dir_ / "sys/spool/DRIVERS/W32X86/__pdf.ini");
  EXPECT_FALSE(
      call(*obj, "SetAcrobatIniFile", {Value(dir_ / "no/such.ini"), Value(false)}).logical());
  EXPECT_FALSE(host::sys::fileExists(dir_ / "no/such.ini"));
  EXPECT_FALSE(host::sys::directoryExists(dir_ / "sys/spool"));
  // The directories are made in lower case although acrobatIni spells them "DRIVERS/W32X86". The
  // call below must find the file all the same, and takes "winnt" in lower case as well.
  fs::create_directories(dir_ / "sys/spool/drivers/w32x86");
  host::sys::writeFile(dir_ / "sys/spool/drivers/w32x86/__pdf.ini", "");
  EXPECT_TRUE(call(*obj, "SetAcrobatIniFile", {Value("winnt"), Value(false)}).logical());
  EXPECT_EQ(host::sys::readIniValue(dir_ / "sys/spool/drivers/w32x86/__pdf.ini",
                                    "Acrobat PDFWriter", "PDFFileName"),
            pdf->cTempOutputFile);
}

// Covers a missing output directory, the lower-casing of the output name and a server object that
// cannot start.
TEST_F(PdfClassesTest, ActivePdfFailures) {
  auto pdf = create("qxActivePDF");
  std::string missing = dir_ / "No/Such/Dir";
  EXPECT_FALSE(call(*pdf, "PrintReport", {Value(dir_ / "members.xml"), Value(missing + "/x.pdf")})
                   .logical());
  EXPECT_EQ(errorMsg(*pdf), "Can't find PDF output directory: " + host::lower(missing));

  // The output name is lower-cased; an existing directory is found whatever its case.
  fs::create_directories(dir_ / "Out");
  call(*pdf, "SetLandscapeMode", {});
  ASSERT_TRUE(call(*pdf, "PrintReport",
                   {Value(dir_ / "members.xml"), Value(dir_ / "Out/Members.PDF"), Value("NEXT 5")})
                  .logical())
      << errorMsg(*pdf);
  // fs::exists takes the name as spelled, so where case counts this proves that "Members.PDF" was
  // written as "members.pdf".
  EXPECT_TRUE(fs::exists(dir_ / "Out/members.pdf"));
  EXPECT_NE(testing::pdfInfo(dir_ / "Out/members.pdf", "Page size").find("841.89 x 595.28"),
            std::string::npos);
  EXPECT_EQ(host::report::Printers::of(rt_).current().name(), "activePDF Server");

  // A server object that refuses to start.
  auto server = pdf->get("oPDF").object();
  ASSERT_TRUE(server);
  // The server object is reached through the oPDF property and given a directory that does not
  // exist. StartPrinting then answers 1, its sign of refusal here.
  server->setProperty("OutputDirectory", Value(missing));
  Value r;
  server->callMethod("StartPrinting", {}, r);
  EXPECT_EQ(r.number(), 1);
}

// Without the interface library Init returns false, and createObject then gives no object at all.
// With it, the library stays loaded for as long as the object lives.
TEST_F(PdfClassesTest, AmyuniNeedsItsLibrary) {
  pdfSettings(rt_).amyuniLibrary = "no_such_library";
  host::Error err;
  EXPECT_FALSE(host::createObject("qxPDFAmyuni", {}, &err));
  EXPECT_FALSE(amyuniLibraryLoaded(rt_));
  pdfSettings(rt_).amyuniLibrary = kAmyuniLibraryName;
  {
    // The inner block ends the object's life, and the release alone must end the driver and unload
    // the library; Destroy is not called by hand.
    auto pdf = create("qxPDFAmyuni");
    EXPECT_TRUE(amyuniLibraryLoaded(rt_));
    EXPECT_GT(pdf->get("oPDF").number(), 0);
  }
  // Released: the driver is ended and the library unloaded.
  EXPECT_FALSE(amyuniLibraryLoaded(rt_));
  auto* ended = host::report::Printers::of(rt_).find("Amyuni PDF Converter");
  // The printer itself remains installed after the driver has ended, but a report sent to it must
  // now fail.
  ASSERT_TRUE(ended);
  host::report::Printers::of(rt_).select("Amyuni PDF Converter");
  ReportPrint print{dir_ / "members.xml", "NEXT 1", ""};
  EXPECT_TRUE(printReportOn(rt_, print).failed());
}

TEST_F(PdfClassesTest, ScriptsPrintWithTheirOwnVariablesInTheReport) {
  // The report sees the calling code's private variables and the report's own variables; the
  // report's variables are gone afterwards.
  std::string def = testing::memberListDefinition();
  // Replacing zero characters inserts the field just before the end of the title band.
  def.replace(
      def.find("  </title>"), 0,
      "    <field x=\"0\" y=\"9\" width=\"180\" expr=\"lcHeading + ' ' + UPPER('for all')\"/>\n");
  host::sys::writeFile(dir_ / "script.xml", def);
  // The script passes the report name without an extension, and "script" must be found as
  // script.xml.
  std::string code =
      "PRIVATE lcHeading\n"
      "lcHeading = 'Roster'\n"
      "loPDF = CREATEOBJECT('qxPDF50')\n"
      "RETURN loPDF.PrintReport('" +
      dir_ / "script" + "', '" + dir_ / "script.pdf" + "', 'NEXT 60')\n";
  Value result;
  host::Error err;
  ASSERT_TRUE(host::lang::runCode(rt_, code, result, err)) << err.message;
  EXPECT_TRUE(result.logical());
  std::string text = testing::pdfText(dir_ / "script.pdf");
  // The private variable gives "Roster" and the function call "FOR ALL", so both scopes and
  // functions work inside a report expression.
  EXPECT_NE(text.find("Roster FOR ALL"), std::string::npos);
  EXPECT_NE(text.find("Total 2,745.00"), std::string::npos);  // 1.5 * (1 + ... + 60)
  // 'U' is the type of an undefined name: nTotal existed only while the report ran.
  EXPECT_EQ(host::lang::typeOf(rt_, "nTotal"), 'U');
}

// The expression ends after its operator and cannot be evaluated. The message must quote it, so
// that a report's author can find the field, and no PDF may remain.
TEST_F(PdfClassesTest, ReportErrorsNameTheExpression) {
  host::sys::writeFile(dir_ / "bad.xml",
                       "<report><detail height='5'><field expr='nAmount * '/></detail></report>");
  for (const char* cls : {"qxPDF50", "qxActivePDF", "qxPDFAmyuni"}) {
    SCOPED_TRACE(cls);
    auto pdf = create(cls);
    std::string out = dir_ / "bad.pdf";
    EXPECT_FALSE(call(*pdf, "PrintReport", {Value(dir_ / "bad.xml"), Value(out)}).logical());
    EXPECT_NE(errorMsg(*pdf).find("nAmount * "), std::string::npos) << errorMsg(*pdf);
    EXPECT_FALSE(host::sys::fileExists(out));
    // Puts the default printer back, so that a class that left its own selected does not affect
    // the next one.
    host::report::Printers::of(rt_).resetToDefault();
  }
}

}  // namespace
}  // namespace services
