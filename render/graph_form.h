// GraphForm: the desktop window that shows a chart image, as qxWebGraphs::ShowGraphInForm makes
// it. A form of the model: without a display it is only recorded, with one a window backend
// draws it.
#pragma once

#include "host/ui/containers.h"

class GraphForm : public host::ui::Form {
  HOST_CLASS(GraphForm, host::ui::Form)

 public:
  // "Graph Results", a fixed dialog border, no maximize button.
  GraphForm();
  bool MaxButton = false;

  // Sizes the form to the image and puts the image control (imgGraph) at its top left.
  bool showImage(const std::string& file, int width, int height, host::Error& err);
};
