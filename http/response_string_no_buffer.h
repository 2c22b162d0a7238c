// qxResponseStringNoBuffer: a response that collects the whole reply in memory.
//
// The response of automation calls (the reply is the call's result) and the scratch response
// of the framework: unbound header builders, standard pages and renderers without a target
// collect their text in one.
#pragma once

#include <string>
#include <string_view>

#include "http/response.h"

class qxResponseStringNoBuffer : public qxResponse {
  HOST_CLASS(qxResponseStringNoBuffer, qxResponse)

 public:
  // Created with one argument that is ignored, like the file variant.
  std::string cOutput;

  std::string Write(std::string_view text, bool noOutput = false) override {
    if (dropsWrite(noOutput)) return std::string(text);
    cOutput.append(text);
    return {};
  }
  std::string FastWrite(std::string_view text) override {
    cOutput.append(text);
    return {};
  }
  // The text stays; noClear makes no difference.
  std::string GetOutput(bool noClear = false) override;
  std::string GetOutputNoClear() { return cOutput; }
  void Clear() override { cOutput.clear(); }
};
