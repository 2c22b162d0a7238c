// qxResponse page operations: HTML header and footer, standard page, memo, links, templates,
// and the delegations to the table renderer and to script pages.
#include <string>
#include <utility>

#include "host/core/runtime.h"
#include "host/core/text.h"
#include "host/sys/file_io.h"
#include "http/html_header.h"
#include "http/response.h"
#include "http/response_hooks.h"
#include "http/response_string_no_buffer.h"
#include "http/response_table.h"

namespace {

// Builds the markup of pages and sends it through the virtual Write, so that the same operations
// serve responses over a file and over a string. Operations that begin a page call
// ContentTypeHeader first, which puts the HTTP header ahead of the markup. Work of other layers
// goes through process-wide hooks: the table renderer and script runner kept in the slots here,
// and the template merger. Where a needed hook is empty, an error text takes the place of the
// result. noOutput is handed to Write, which then returns the text instead of storing it.
qxResponse::ShowCursorHandler& showCursorSlot() {
  static qxResponse::ShowCursorHandler handler;
  return handler;
}

qxResponse::ScriptPageRunner& scriptRunnerSlot() {
  static qxResponse::ScriptPageRunner runner;
  return runner;
}

}  // namespace

void qxResponse::setShowCursorHandler(ShowCursorHandler handler) {
  showCursorSlot() = std::move(handler);
}

void qxResponse::setScriptPageRunner(ScriptPageRunner runner) {
  scriptRunnerSlot() = std::move(runner);
}

std::string qxResponse::HTMLHeader(const std::string& header, const host::Value& title,
                                   const std::string& background, const host::Value& contentType,
                                   bool noOutput) {
  // A title that is not a text, such as an omitted one, falls back to the header.
  const std::string& pageTitle = title.isText() ? title.str() : header;
  // noOutput is not passed on: the HTTP header is written to the response even when the markup is
  // only returned.
  ContentTypeHeader(contentType);

  std::string text = "<HTML>\r\n<HEAD><TITLE>";
  text += pageTitle;
  text += "</TITLE></HEAD>\r\n";
  if (!cStyleSheet.empty()) {
    text += "<LINK rel=\"stylesheet\" type=\"text/css\" href=\"";
    text += cStyleSheet;
    text += "\">";
  }
  text += "\r\n<BODY ";
  if (!background.empty()) {
    const std::string lowered = host::lower(background);
    // A '#' anywhere marks a colour: "#FFFFFF" becomes BGCOLOR="#ffffff". Anything else is an
    // image, and its path is lowered too: "Images/Back.GIF" becomes BACKGROUND="images/back.gif".
    text += lowered.find('#') != std::string::npos ? "BGCOLOR=\"" : "BACKGROUND=\"";
    text += lowered;
    text += '"';
  }
  text += ">\r\n";
  // A header holding both angle brackets counts as finished markup and goes in unchanged; other
  // text is wrapped in a heading, and an empty header adds nothing.
  if (header.find('<') != std::string::npos && header.find('>') != std::string::npos) {
    text += header;
    text += "\r\n\r\n";
  } else if (!header.empty()) {
    text += "<FONT FACE=\"Verdana\"><H1>";
    text += header;
    text += "</H1></Font><HR>\r\n";
  }
  return Write(text, noOutput);
}

void qxResponse::HTMLHeaderEx(const host::Value& htmlHeader, const host::Value& httpHeader) {
  ContentTypeHeader(httpHeader);
  if (htmlHeader.isObject()) {
    // An object of another class fails this cast and the text test below, and so ends at the bare
    // opening tags.
    if (auto builder = host::refCast<qxHTMLHeader>(htmlHeader.object())) {
      Write(builder->GetOutput());
      return;
    }
  }
  if (htmlHeader.isText()) {
    Write("<html><head><title>" + htmlHeader.str() + "</title><body>");
    return;
  }
  Write("<html><body>");
}

std::string qxResponse::HTMLFooter(const std::string& text, bool noOutput) {
  return Write(text + "\r\n<p></BODY>\r\n</HTML>\r\n", noOutput);
}

std::string qxResponse::StandardPage(const std::string& header, const std::string& body,
                                     const host::Value& httpHeader, int refreshSeconds,
                                     const std::string& refreshUrl, bool noOutput) {
  // The page is put together in a separate response whose cAutoSessionCookie is empty, so the
  // session cookie of this response does not enter the page. The HTTP header is part of the page
  // text here, so noOutput returns it along with the markup, unlike in HTMLHeader.
  auto page = host::make<qxResponseStringNoBuffer>();
  page->ContentTypeHeader(httpHeader);

  std::string head = "<head>\r\n<title>" + header + "</title>\r\n";
  // Zero or a negative count leaves the refresh line out; 5 with "/next.vx" gives CONTENT="5;
  // URL=/next.vx".
  if (refreshSeconds > 0) {
    head += "<META HTTP-EQUIV=\"Refresh\" CONTENT=\"" + std::to_string(refreshSeconds) +
            "; URL=" + refreshUrl + "\">";
  }
  head +=
      "\r\n</head>\r\n<html><body color=\"#FFFFFF\" style=\"font:normal normal x-small "
      "Verdana\">\r\n";
  page->Write(head);

  std::string frame =
      "<table border=\"0\" cellpadding=\"5\" width=\"100%\">\r\n"
      "  <tr><td align=\"center\" colspan=\"2\" bgcolor=\"#000000\">\r\n"
      "  <font color=\"#FFFFFF\" size=\"4\" face=\"Verdana\"><b>\r\n";
  frame += header;
  frame +=
      "</b></font>\r\n"
      "  </td></tr>\r\n"
      "  <tr><td><br><p>\r\n"
      "  <font face=\"Verdana\" size=2>\r\n";
  frame += body;
  frame +=
      "</font>\r\n"
      "  </td></tr>\r\n"
      "</Table>";
  page->Write(frame);
  page->HTMLFooter();
  return Write(page->GetOutput(), noOutput);
}

std::string qxResponse::WriteMemo(std::string_view text, bool noOutput) {
  // Pass 1: CR LF -> CR. Passes 2 and 3 in one sweep: CR CR -> <p>, a lone CR -> <br>.
  std::string crOnly;
  crOnly.reserve(text.size());
  // The CR is copied and the LF right after it skipped, so CR LF CR LF shrinks to CR CR, which the
  // next loop can see as a pair. An LF without a CR before it is kept.
  for (size_t i = 0; i < text.size(); ++i) {
    crOnly += text[i];
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
  }
  std::string html;
  html.reserve(crOnly.size() + 16);
  // Pairs are taken from the left and the second CR is consumed with the first, so three CRs in a
  // row give one paragraph tag and one break tag.
  for (size_t i = 0; i < crOnly.size(); ++i) {
    if (crOnly[i] != '\r') {
      html += crOnly[i];
    } else if (i + 1 < crOnly.size() && crOnly[i + 1] == '\r') {
      html += "<p>";
      ++i;
    } else {
      html += "<br>";
    }
  }
  return Write(html, noOutput);
}

std::string qxResponse::tagtext(const std::string& tag, const std::string& text, bool noOutput) {
  return Write("<" + tag + ">" + text + "</" + tag + ">", noOutput);
}

std::string qxResponse::HRef(const std::string& link, const std::string& text, bool noOutput) {
  return Write("<A HREF=\"" + link + "\">" + (text.empty() ? link : text) + "</A>", noOutput);
}

std::string qxResponse::ShowCursor(const host::Value& headerArray, const host::Value& title,
                                   bool sumNumerics, bool noOutput, const host::Value& tableTags) {
  // The order of the checks decides the answer: a missing provider is reported as an error, a
  // provider without a selected table gives an empty result and no error, and only with a table at
  // hand is a missing renderer reported.
  if (!host::hasCurrentTableProvider())
    return Write(
        host::reportUnavailable("ShowCursor is not available: no table engine is installed"),
        noOutput);
  if (!host::currentTable()) return {};
  const auto& handler = showCursorSlot();
  if (!handler)
    return Write(host::reportUnavailable(
                     "ShowCursor is not available: the table renderer qxShowCursor is not "
                     "installed"),
                 noOutput);
  ShowCursorCall call;
  call.headerArray = headerArray;
  call.title = title.isText() ? title.str() : std::string();
  call.sumNumerics = sumNumerics;
  call.noOutput = noOutput;
  call.tableTags = tableTags.isText() ? tableTags.str() : std::string();
  std::string collected = handler(*this, call);
  // Without noOutput the handler writes to this response itself, so its return value is discarded;
  // with noOutput that value is the only result.
  return noOutput ? collected : std::string();
}

std::string qxResponse::ExpandTemplate(const std::string& pageOrText,
                                       const host::Value& contentType, bool isText, bool noOutput) {
  // Tested before the header is written, so that an empty name leaves the response untouched.
  if (pageOrText.empty()) return {};
  // Comes before the file is read, so the error text for a missing page follows a complete HTTP
  // header.
  ContentTypeHeader(contentType);

  std::string source;
  if (isText) {
    source = pageOrText;
  } else {
    auto content = host::sys::readFile(pageOrText);
    if (!content)
      return Write("<h2>Can't find or open page " + host::htmlTextEncoded(pageOrText) + "</h2>",
                   noOutput);
    source = std::move(*content);
  }

  const auto& merger = host::templateMerger();
  if (!merger) {
    return Write(
        host::reportUnavailable("ExpandTemplate is not available: no template merger is installed"),
        noOutput);
  }
  std::string merged;
  host::Error error;
  if (!merger(source, isText ? std::string_view() : std::string_view(pageOrText), merged, error)) {
    std::string what = isText ? std::string("template text") : "page " + pageOrText;
    // A failed merge is told twice: raised on the current runtime for the handler, and written,
    // encoded, into the page. Text merged up to the failure is dropped.
    if (host::Runtime* rt = host::Runtime::current()) rt->raise(error);
    return Write("<h2>Error in " + host::htmlTextEncoded(what) + ": " +
                     host::htmlTextEncoded(error.message) + "</h2>",
                 noOutput);
  }
  return Write(merged, noOutput);
}

host::Value qxResponse::ExpandScript(const std::string& pageOrText, const host::Value& mode,
                                     const host::Value& contentType, bool isText, bool noOutput) {
  ContentTypeHeader(contentType);
  // With noOutput the script writes into a scratch response, whose text is returned at the end;
  // otherwise it writes straight into this one. The HTTP header above goes to this response either
  // way.
  host::Ref<qxResponse> target =
      noOutput ? host::Ref<qxResponse>(host::make<qxResponseStringNoBuffer>()) : self();

  const auto& runner = scriptRunnerSlot();
  if (!runner) {
    target->Write(host::reportUnavailable(
        "ExpandScript is not available: the page-script class qxHostScript is not installed"));
  } else {
    ExpandScriptCall call;
    call.pageOrText = pageOrText;
    // A mode that is not a number, an omitted one included, becomes 3.
    call.mode = mode.isNumber() ? int(mode.number()) : 3;
    call.isText = isText;
    host::Error error;
    if (!runner(*target, call, error)) {
      if (host::Runtime* rt = host::Runtime::current()) rt->raise(error);
      target->Write("<h2>Error in script page " + host::htmlTextEncoded(pageOrText) + ": " +
                    host::htmlTextEncoded(error.message) + "</h2>");
    }
  }
  if (noOutput) return host::Value(target->GetOutput());
  // The output is already in the response. The result stays true after an error too, since errors
  // travel through the page and the runtime.
  return host::Value(true);
}
