// File pages: uploads, a server file as plain text, and the connector's error file.
#include <fcntl.h>
#include <unistd.h>

#include "admin/maint_paths.h"
#include "admin/qx_maint.h"
#include "host/core/text.h"
#include "host/sys/file_io.h"
#include "host/sys/path.h"

namespace admin {
namespace {

using host::Value;

// Takes uploaded files, shows a server file as plain text, and shows or clears the connector's
// error file. Uploads and text files share one path: a relative name is put under the start
// directory, then resolved and checked against the roots from fileRoots, and from there on the
// resolved path is used for reading or writing. The error file has a fixed name in the temp folder
// and does not go through that check.
std::string thousands(size_t n) {
  std::string digits = std::to_string(n), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes before a digit when the digits left, this one included, are a multiple of
    // three: 1234567 has 6 left at index 1 and 3 at index 4, giving 1,234,567.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

}  // namespace

// The start directory and the web root (the connector's, else the start directory's wwwroot).
static std::vector<std::string> fileRoots(server::qxServer& server, http::qxRequest& request) {
  std::string web = request.ServerVariables("DOCUMENT_ROOT");
  if (web.empty()) web = host::sys::addTrailingSeparator(server.cAppStartPath) + "wwwroot";
  return {server.cAppStartPath, web};
}

void qxMaint::FileUpload() {
  std::string clientName;
  const std::string content = oRequest->GetMultipartFile("File", &clientName);
  clientName = host::sys::justFileName(clientName);
  const auto roots = fileRoots(*oServer, *oRequest);
  std::string folder = oRequest->GetMultipartFormVar("txtFilePath");
  // The folder comes from the form, else from the UpdateFile setting if that folder exists, else
  // it is the temp folder. None of the three is exempt from the root check below.
  if (folder.empty()) {
    folder = host::sys::justPath(oRequest->GetVXIniValue("UpdateFile"));
    if (folder.empty() || !host::sys::directoryExists(folder)) folder = oServer->cTempFilePath;
  }
  // Relative folders are taken from the start directory.
  if (!folder.empty() && folder[0] != '/')
    folder = host::sys::addTrailingSeparator(oServer->cAppStartPath) + folder;
  const std::string real = confinedFolder(roots, folder);
  if (real.empty())
    return ErrorMsg("File was not uploaded",
                    "The folder " + host::htmlTextEncoded(folder) +
                        " is not a folder inside the start directory or the web root.");
  std::string why;
  // The name is tested against the resolved folder, because the test looks at what already stands
  // there. It has to come before the write, which can replace an ordinary file of that name.
  if (!isUploadableName(real, clientName, why))
    return ErrorMsg("File was not uploaded",
                    host::htmlTextEncoded(clientName) + ": " + host::htmlTextEncoded(why));
  const std::string target = host::sys::addTrailingSeparator(real) + clientName;
  if (!host::sys::writeFile(target, content))
    return ErrorMsg("File was not uploaded",
                    "The file " + host::htmlTextEncoded(target) + " could not be written.");
  StandardPage("File has been uploaded", "<b>File Uploaded:</b> " + host::htmlTextEncoded(target) +
                                             " (" + thousands(content.size()) + " bytes)");
}

void qxMaint::ShowTextFile(const std::string& fileName) {
  std::string name = fileName.empty() ? oRequest->QueryString(Value("FileName")) : fileName;
  std::string path = name;
  if (!path.empty() && path[0] != '/')
    path = host::sys::addTrailingSeparator(oServer->cAppStartPath) + path;
  const std::string real =
      name.empty() ? std::string() : confinedFile(fileRoots(*oServer, *oRequest), path);
  // Stays without a value when the path was refused or the read failed; an empty file has a value
  // and is sent as an empty page.
  std::optional<std::string> text;
  if (!real.empty()) text = host::sys::readFile(real);
  // A file outside the start directory and the web root is answered as one that is not there.
  if (!text) return ErrorMsg("Can't find file", "File specified: " + host::htmlTextEncoded(name));
  oResponse->ContentTypeHeader(Value("text/plain"));
  oResponse->Write(*text);
}

void qxMaint::vxDLLErrorLog() {
  const std::string file = host::sys::addTrailingSeparator(oServer->cTempFilePath) + "vxErrors.txt";
  // A non-empty third parameter means clear; the page's own link gets there by adding ~Delete to
  // the current address.
  if (!oRequest->QueryString(Value(3)).empty()) {
    // Without O_CREAT a missing file fails to open, and O_NOFOLLOW refuses a link in its place.
    // The file is cut to length zero instead of removed, so the next view finds it and answers
    // that it is empty.
    int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0 && ::ftruncate(fd, 0) == 0) {
      ::close(fd);
      oResponse->StandardPage("Varnex DLL Error File was cleared", "The file was cleared.");
    } else {
      if (fd >= 0) ::close(fd);
      oResponse->StandardPage("Varnex DLL Error File not Deleted",
                              "The file could not be deleted - most likely because it's in use. "
                              "Retry this link a few times.");
    }
    return;
  }
  if (!host::sys::fileExists(file))
    return ErrorMsg("Error File does not exist", "This means there are no errors to report");
  std::string text = host::sys::readFile(file).value_or("");
  if (text.empty())
    return ErrorMsg("No data returned from Varnex DLL Error File",
                    "This means either the file is empty, or the file is in use.");
  std::string body = "<br>Filename:  " + host::htmlTextEncoded(file) + "<br>" + "<A HREF=\"" +
                     host::htmlEncoded(oRequest->GetCurrentUrl() + "~Delete") + "\">Clear</A>" +
                     "</font><PRE>" + host::htmlTextEncoded(text) + "</PRE><FONT>";
  StandardPage("Varnex DLL Error Log", body);
}

}  // namespace admin
