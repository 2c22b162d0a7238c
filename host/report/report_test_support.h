// Test helpers for the report engine: running the PDF tools that check our output, and a
// member table to print.
#pragma once
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/report/memory_report_data.h"

extern char** environ;

namespace host::report::testing {

struct ProgramResult {
  int status = -1;
  std::string output;  // standard output
};

// Runs a program with an argument vector and collects its standard output.
inline ProgramResult runProgram(const std::vector<std::string>& args) {
  ProgramResult r;
  int out[2];
  if (::pipe(out) != 0) return r;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_addclose(&fa, out[0]);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  int rc = posix_spawnp(&pid, args[0].c_str(), &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  ::close(out[1]);
  if (rc == 0) {
    char buf[65536];
    ssize_t n;
    while ((n = ::read(out[0], buf, sizeof buf)) > 0) r.output.append(buf, size_t(n));
    int status = 0;
    ::waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  ::close(out[0]);
  return r;
}

// The text of a PDF in reading layout; pages are separated by form feeds.
inline std::string pdfText(const std::string& pdf) {
  return runProgram({"pdftotext", "-layout", pdf, "-"}).output;
}

// A value of pdfinfo's report ("Pages", "Page size").
inline std::string pdfInfo(const std::string& pdf, const std::string& key) {
  std::string out = runProgram({"pdfinfo", pdf}).output;
  size_t at = out.find(key + ":");
  if (at == std::string::npos) return {};
  size_t start = out.find_first_not_of(' ', at + key.size() + 1);
  return out.substr(start, out.find('\n', start) - start);
}

inline std::vector<std::string> splitPages(const std::string& text) {
  std::vector<std::string> pages;
  size_t start = 0;
  for (size_t ff; (ff = text.find('\f', start)) != std::string::npos; start = ff + 1)
    pages.push_back(text.substr(start, ff - start));
  return pages;
}

// The member list: title, page header, detail of four columns, page footer with a page total
// and page numbers, summary with count and total.
// A4 portrait, 15 mm margins: the body is 297 - 30 - 10 (footer) = 257 mm; the page header takes
// 12 mm, leaving 245 mm = 49 detail bands of 5 mm; the title takes 15 mm of the first page.
inline constexpr const char* kMemberListDefinition = R"(<?xml version="1.0"?>
<report title="Member list" units="mm">
  <page size="A4" orientation="portrait" margin="15"/>
  <font id="body" family="DejaVu Sans" size="9"/>
  <font id="head" family="DejaVu Sans" size="9" bold="true"/>
  <font id="big" family="DejaVu Sans" size="16" bold="true"/>
  <variable name="nTotal" expr="nAmount" calc="sum"/>
  <variable name="nCount" calc="count"/>
  <variable name="nPageSum" expr="nAmount" calc="sum" reset="page"/>
  <title height="15">
    <text x="0" y="2" width="180" font="big" align="center">Member list</text>
  </title>
  <pageHeader height="12">
    <text x="0" y="4" width="60" font="head">Name</text>
    <text x="60" y="4" width="40" font="head">City</text>
    <text x="100" y="4" width="40" font="head" align="right">Amount</text>
    <text x="145" y="4" width="35" font="head">Joined</text>
    <line x="0" y="10" width="180" height="0" thickness="0.3"/>
  </pageHeader>
  <detail height="5">
    <field x="0" y="0.5" width="60" expr="cName"/>
    <field x="60" y="0.5" width="40" expr="cCity"/>
    <field x="100" y="0.5" width="40" expr="nAmount" format="#,##0.00" align="right"/>
    <field x="145" y="0.5" width="35" expr="dJoined" format="%Y-%m-%d"/>
  </detail>
  <pageFooter height="10">
    <field x="0" y="3" width="90" expr="nPageSum" format="Page sum #,##0.00"/>
    <pageNumber x="90" y="3" width="90" align="right" format="Page {page} of {pages}"/>
  </pageFooter>
  <summary height="10">
    <field x="0" y="3" width="90" expr="nCount" format="0 members"/>
    <field x="90" y="3" width="90" expr="nTotal" format="Total #,##0.00" align="right"/>
  </summary>
</report>
)";

// The numbers n of every "Member nnnn" in a text, in order.
inline std::vector<int> memberNumbers(const std::string& text) {
  std::vector<int> out;
  for (size_t at = text.find("Member "); at != std::string::npos;
       at = text.find("Member ", at + 1)) {
    std::string digits = text.substr(at + 7, 4);
    if (digits.size() == 4 && digits.find_first_not_of("0123456789") == std::string::npos)
      out.push_back(std::stoi(digits));
  }
  return out;
}

// The words of each line that holds "Member nnnn", from that word on ("Member", "0001", ...).
inline std::vector<std::vector<std::string>> memberRows(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    size_t at = line.find("Member ");
    if (at == std::string::npos || memberNumbers(line.substr(at)).empty()) continue;
    std::vector<std::string> words;
    for (size_t i = at; i < line.size();) {
      size_t b = line.find_first_not_of(' ', i);
      if (b == std::string::npos) break;
      size_t e = line.find(' ', b);
      if (e == std::string::npos) e = line.size();
      words.push_back(line.substr(b, e - b));
      i = e;
    }
    rows.push_back(words);
  }
  return rows;
}

// Members: cName "Member 0001".., cCity one of three per ten records, nAmount 1.50 * n,
// dJoined 2026-01-01 + n days.
inline MemoryTable memberTable(int count) {
  MemoryTable t({"cName", "cCity", "nAmount", "dJoined"});
  static const char* kCities[] = {"Amsterdam", "Bergen", "Cordoba"};
  for (int i = 1; i <= count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "Member %04d", i);
    t.append({host::Value(name), host::Value(kCities[((i - 1) / 10) % 3]), host::Value(1.5 * i, 2),
              host::Value(host::Date::fromCivil(2026, 1, 1)->addDays(i))});
  }
  return t;
}

}  // namespace host::report::testing
