// The renderers of page frames (the tab strip), grids and list views.
//
// Grids and list views are written as the common-controls list object with a VBScript load
// routine (the classic page), or, with cClientScript "JavaScript", as an HTML table that a
// JavaScript load routine fills with the same AddColumn and AddItem calls.
#pragma once

#include <string>

#include "forms/html_control.h"

class qxHTMLPageFrame : public qxHTMLControl {
  HOST_CLASS(qxHTMLPageFrame, qxHTMLControl)

 public:
  std::string GetHTML() override;
};

class qxHTMLGrid : public qxHTMLControl {
  HOST_CLASS(qxHTMLGrid, qxHTMLControl)

 public:
  // Where the browser downloads the list control (site-relative by default).
  static constexpr std::string_view kDefaultListControlCodeBase = "/controls/MSComCtl.cab";
  std::string cListControlCodeBase{kDefaultListControlCodeBase};
  std::string GetHTML() override;

 protected:
  void writeListObject();
  // The JavaScript form's table, wrapped in a scrolling block of the control's place.
  void writeListTable();
};

class qxHTMLListView : public qxHTMLGrid {
  HOST_CLASS(qxHTMLListView, qxHTMLGrid)

 public:
  std::string GetHTML() override;
};

// The list support script of a page, in the grid form (list variable oList) or the list-view
// form (oxList), for the client script language.
std::string listSupportScript(bool listView, bool javaScript);
