// Page scripts as the rest of the framework reaches them: class registration and the runner
// behind qxResponse::ExpandScript.
#pragma once

#include "host/core/error.h"
#include "http/response.h"

// Registers qxHostScript and qxScriptResponse in the class table; idempotent.
void registerPageScriptClasses();

// Runs a script page for ExpandScript into target, by the call's mode: 3 converts the page in
// memory, 2 runs its compiled page, 1 converts it to its generated code and runs that; other
// modes render nothing. A text (isText) has no files, so it always runs from memory. Failures of
// the page, including a missing page or page library, are answered with the error table in the
// page; the result is false only when no page could be started at all.
bool runScriptPage(qxResponse& target, const qxResponse::ExpandScriptCall& call,
                   host::Error& error);

class qxHostScript;
// Renders script's page: converted in memory and run from there (inMemory), or run from its
// code file, converted to it first when convertFirst. A failed conversion writes the error table
// into errorTarget.
void renderScriptPage(qxHostScript& script, bool inMemory, bool convertFirst,
                      qxResponse& errorTarget);
