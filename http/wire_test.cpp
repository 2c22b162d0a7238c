/*
 * Checks the text forms of a request by taking them through the encoder and the decoder and back.
 * The first test compares encodeRequest with buildMessage, then decodes and encodes again; the
 * second gives decodeRequest a hand-written block with malformed pairs.
 */
#include "http/wire.h"

#include <gtest/gtest.h>

namespace http {
namespace {

TEST(Wire, ARequestCrossesAsTheTextItWasBuiltFrom) {
  http::Request r;
  r.add("QUERY_STRING", "Member~Edit&x=1 2");
  r.add("Output File", "/tmp/VX_a.OUT");
  r.add("HTTP_COOKIE", "DRAV=_a1; t=%7E");
  for (bool form : {false, true}) {
    r.hasForm = form;
    // The body holds a second separator, so splitting at the last one would cut it short.
    r.body = form ? "a=1&b=" + std::string(kFormSeparator) + "tail" : "";
    std::string text = encodeRequest(r);
    EXPECT_EQ(text, buildMessage(r.variables, r.body, form));
    http::Request back = decodeRequest(text);
    EXPECT_EQ(back.variables, r.variables);
    EXPECT_EQ(back.hasForm, form);
    EXPECT_EQ(back.body, r.body) << "the first separator splits, the body keeps any other";
    EXPECT_EQ(encodeRequest(back), text);
    EXPECT_EQ(lookupVariable("&" + encodeVariables(back.variables), "output file"),
              "/tmp/VX_a.OUT");
  }
}

TEST(Wire, VariablesWithoutAnEqualsSignAreSkipped) {
  http::Request r = decodeRequest("A&B=1&=empty&C=x=y");
  EXPECT_EQ(r.variables, (std::vector<http::NameValue>{{"B", "1"}, {"", "empty"}, {"C", "x=y"}}));
  EXPECT_FALSE(r.hasForm);
}

}  // namespace
}  // namespace http
