// The renderers of the simple controls: labels, text and edit boxes, buttons, list and combo
// boxes, check boxes, option buttons, shapes, images, web browser frames and the two web
// control classes.
#pragma once

#include <string>

#include "forms/html_control.h"

class qxHTMLLabel : public qxHTMLControl {
  HOST_CLASS(qxHTMLLabel, qxHTMLControl)

 public:
  std::string GetHTML() override;

 protected:
  // The DIV around content (the caption, or a link around it).
  void writeLabel(const std::string& content);
};

class qxHTMLTextBox : public qxHTMLControl {
  HOST_CLASS(qxHTMLTextBox, qxHTMLControl)

 public:
  std::string GetHTML() override { return GetHTMLMode(false); }
  // Spinner mode writes no password type and no background.
  std::string GetHTMLMode(bool spinner);
};

class qxHTMLEditBox : public qxHTMLControl {
  HOST_CLASS(qxHTMLEditBox, qxHTMLControl)

 public:
  std::string GetHTML() override;
};

class qxHTMLButton : public qxHTMLControl {
  HOST_CLASS(qxHTMLButton, qxHTMLControl)

 public:
  bool lUseConstantButtonName = false;
  std::string GetHTML() override;
};

class qxHTMLListBox : public qxHTMLControl {
  HOST_CLASS(qxHTMLListBox, qxHTMLControl)

 public:
  bool lUseListItem2AsValue = false;
  std::string GetHTML() override;
};

class qxHTMLCheckBox : public qxHTMLControl {
  HOST_CLASS(qxHTMLCheckBox, qxHTMLControl)

 public:
  std::string GetHTML() override;
  bool SetValue(const std::string& text, host::Error& err) override;
};

class qxHTMLRadio : public qxHTMLControl {
  HOST_CLASS(qxHTMLRadio, qxHTMLControl)

 public:
  std::string GetHTML() override;
};

class qxHTMLShape : public qxHTMLControl {
  HOST_CLASS(qxHTMLShape, qxHTMLControl)

 public:
  std::string GetHTML() override;
};

class qxHTMLImage : public qxHTMLControl {
  HOST_CLASS(qxHTMLImage, qxHTMLControl)

 public:
  std::string GetHTML() override;
};

class qxHTMLWebBrowser : public qxHTMLControl {
  HOST_CLASS(qxHTMLWebBrowser, qxHTMLControl)

 public:
  std::string cHTMLDiv;
  std::string GetHTML() override;
};

class qxHTMLWebButton : public qxHTMLButton {
  HOST_CLASS(qxHTMLWebButton, qxHTMLButton)
};

class qxHTMLWebHyperLink : public qxHTMLLabel {
  HOST_CLASS(qxHTMLWebHyperLink, qxHTMLLabel)

 public:
  std::string GetHTML() override;
};

// A picture's name as the page serves it: no directory, lower-cased, .bmp and .ico as .gif.
std::string formImageName(const std::string& picture);
