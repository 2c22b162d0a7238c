// Where script pages keep their temporary files (the page output files VXS_*.TMP, copies of
// compiled pages, scratch pages), and their removal.
//
// Each process has its own folder "pages-<pid>" below the server's private temporary folder,
// and each thread of it a folder of its own inside that: a request that ends in any way, even cut
// off or failed, leaves nothing there once its outermost page is done, and a process that
// crashed leaves its folder to the next process that starts on the same temporary folder, which
// removes the folders of every process that is gone.
#pragma once

#include <string>

// Makes privateTempFolder (an existing folder only this server's user can enter) the home of
// page temporary files and removes what processes that are gone left there. Until it is called,
// page files go straight into the system temporary folder and scopes remove nothing. Call once
// at start-up, before pages run.
bool setPageTempRoot(const std::string& privateTempFolder);

// The calling thread's folder for page temporary files, created when missing (the system
// temporary folder while no root is set); without a trailing separator.
std::string pageTempFolder();

// Marks the outermost page of a request on this thread: when the last mark ends, whatever the
// thread's pages left in its folder is removed.
class PageTempScope {
 public:
  PageTempScope();
  ~PageTempScope();
  PageTempScope(const PageTempScope&) = delete;
  PageTempScope& operator=(const PageTempScope&) = delete;
};
