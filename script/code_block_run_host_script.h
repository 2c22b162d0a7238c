// RunHostScript: a code block whose text output goes straight into the current response.
//
// Text is collected (lAccumulateMergedText) but never kept: every text block and text-merge
// line is merged with the host's text merge switched on and written at once with the Write of
// the object the name `response` refers to (the handler binds it). Nothing is handed over at the
// end of a run, so cMergedText stays empty and the text-merge output gets nothing.
#pragma once

#include <span>
#include <string>

#include "host/core/ref.h"
#include "script/code_block.h"

namespace varnex {

class RunHostScript : public CusCodeBlock {
  HOST_CLASS(RunHostScript, CusCodeBlock)

 public:
  RunHostScript();

  // A new object with Init already run.
  static host::Ref<RunHostScript> create(std::span<const host::Value> args = {});

  void ProcessText(const std::string& text) override;
  void ProcessAccumulatedText() override {}
};

}  // namespace varnex
