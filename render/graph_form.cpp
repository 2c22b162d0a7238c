// GraphForm: the chart image in a desktop window.
#include "render/graph_form.h"

#include "host/core/class_builder.h"
#include "host/ui/controls.h"

// Sets up a non-resizable window at construction, then later fits it to one picture file, whose
// control it adds as a member.
HOST_DEFINE_CLASS(GraphForm, "GraphForm")

void GraphForm::describe(host::ClassBuilder<GraphForm>& c) {
  c.property("MaxButton", &GraphForm::MaxButton);
}

GraphForm::GraphForm() {
  Name = "GraphForm";
  Caption = "Graph Results";
  BorderStyle = 2;  // fixed dialog
  AutoCenter = true;
}

bool GraphForm::showImage(const std::string& file, int width, int height, host::Error& err) {
  Width = width;
  Height = height;
  auto image = host::make<host::ui::Image>();
  image->Name = "imgGraph";
  image->Left = 0;
  image->Top = 0;
  image->Width = width;
  image->Height = height;
  image->Picture = file;
  // The form is already resized when addMember runs, so a false return leaves the new size in
  // place.
  return addMember("imgGraph", image, err);
}
