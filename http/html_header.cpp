// qxHTMLHeader: the HTML page-opening builder.
#include "http/html_header.h"

#include "host/core/class_builder.h"

// Collects the parts of a page opening in string members and joins them only in GetOutput, so the
// target receives nothing earlier. Titles, links and meta elements go straight into cHeadSection
// and keep their call order, while style rules and scripts gather in separate blocks that
// GetOutput wraps and places after it. Init stores the target, which may be null; that alone
// decides whether GetOutput writes the text or returns it.
bool qxHTMLHeader::Init(const host::Ref<qxResponse>& target) {
  oHTML = target;
  return true;
}

host::Ref<qxHTMLHeader> qxHTMLHeader::create(const host::Ref<qxResponse>& target) {
  auto builder = host::make<qxHTMLHeader>();
  builder->Init(target);
  return builder;
}

void qxHTMLHeader::DefaultHeader(const std::string& title) {
  if (!title.empty()) AddTitle(title);
}

// Appends without looking for an earlier title, so a second call gives a second title element.
void qxHTMLHeader::AddTitle(const std::string& title) {
  cHeadSection += "<title>" + title + "</title>\r\n";
}

// Stores the bare rules. GetOutput adds the STYLE tags once, so rules from several calls share one
// element.
void qxHTMLHeader::AddStyleSheetBlock(const std::string& rules) {
  cStyleSheetBlock += rules + "\r\n";
}

// The line break added here and the one GetOutput puts before the closing tag leave an empty line
// at the end of the script element.
void qxHTMLHeader::AddJavaScript(const std::string& code) { cJavaScriptBlock += code + "\r\n"; }

void qxHTMLHeader::AddVBScript(const std::string& code) { cVBScriptBlock += code + "\r\n"; }

void qxHTMLHeader::AddStyleSheet(const std::string& url) {
  cHeadSection += "<link rel=\"stylesheet\" type=\"text/css\" href=\"" + url + "\">\r\n";
}

void qxHTMLHeader::AddScriptLink(const std::string& url) {
  cHeadSection += "<script language=\"JavaScript\" src=\"" + url + "\"></script>\r\n";
}

void qxHTMLHeader::AddMetaTag(const std::string& name, const std::string& content) {
  cHeadSection += "<meta name=\"" + name + "\" content=\"" + content + "\">\r\n";
}

void qxHTMLHeader::AddPageRefresh(const host::Value& seconds, const std::string& url) {
  // A number loses its decimals, so 2.0 becomes "2"; other values go through insertedText. With 10
  // and "/next" the content becomes "10; URL=/next".
  std::string content = seconds.isNumber() ? seconds.withDecimals(0).text() : insertedText(seconds);
  if (!url.empty()) content += "; URL=" + url;
  cHeadSection += "<meta http-equiv=\"Refresh\" content=\"" + content + "\">\r\n";
}

std::string qxHTMLHeader::GetOutput() {
  // Works on a copy, so the members stay as they were and a further call builds the same text
  // again.
  std::string head = cHeadSection;
  // An empty block leaves out its whole element. The order of these three checks is the order on
  // the page, whatever order the Add methods were called in.
  if (!cStyleSheetBlock.empty()) head += "<STYLE>\r\n" + cStyleSheetBlock + "</STYLE>\r\n";
  if (!cJavaScriptBlock.empty())
    head += "<script language=\"JavaScript\">\r\n" + cJavaScriptBlock + "\r\n</script>\r\n";
  if (!cVBScriptBlock.empty())
    head += "<script language=\"VBScript\">\r\n" + cVBScriptBlock + "\r\n</script>\r\n";

  std::string text = cHTMLTag + "\r\n";
  // Without any head content the head element is dropped, and the html tag is followed directly by
  // the body tag.
  if (!head.empty()) text += "<head>\r\n" + head + "</head>\r\n";
  text += cBodyTag + "\r\n";
  return oHTML ? oHTML->Write(text) : text;
}

HOST_DEFINE_CLASS(qxHTMLHeader, "qxHTMLHeader")
void qxHTMLHeader::describe(host::ClassBuilder<qxHTMLHeader>& c) {
  // The text parts are registered as properties too, so they can be replaced whole, as with
  // cBodyTag, without going through an Add method.
  c.property("cHTMLTag", &qxHTMLHeader::cHTMLTag)
      .property("cHeadSection", &qxHTMLHeader::cHeadSection)
      .property("cScriptSection", &qxHTMLHeader::cScriptSection)
      .property("cBodyTag", &qxHTMLHeader::cBodyTag)
      .property("cStyleSheetBlock", &qxHTMLHeader::cStyleSheetBlock)
      .property("cJavaScriptBlock", &qxHTMLHeader::cJavaScriptBlock)
      .property("cVBScriptBlock", &qxHTMLHeader::cVBScriptBlock)
      .property("oHTML", &qxHTMLHeader::oHTML)
      .property("lPassedHTMLObject", &qxHTMLHeader::lPassedHTMLObject)
      .method("Init", &qxHTMLHeader::Init)
      .method("DefaultHeader", &qxHTMLHeader::DefaultHeader)
      .method("AddTitle", &qxHTMLHeader::AddTitle)
      .method("AddStyleSheetBlock", &qxHTMLHeader::AddStyleSheetBlock)
      .method("AddJavaScript", &qxHTMLHeader::AddJavaScript)
      .method("AddVBScript", &qxHTMLHeader::AddVBScript)
      .method("AddStyleSheet", &qxHTMLHeader::AddStyleSheet)
      .method("AddScriptLink", &qxHTMLHeader::AddScriptLink)
      .method("AddMetaTag", &qxHTMLHeader::AddMetaTag)
      .method("AddPageRefresh", &qxHTMLHeader::AddPageRefresh)
      .method("GetOutput", &qxHTMLHeader::GetOutput);
}
