// Help for the two dialogs. The dialog procedures ask for help the WinHelp
// way (a command, and a context id or a help-id list); where the pack's help
// file Kaleido.HLP is present the help viewer gets the request as it is,
// and otherwise the same topic of the HTML help file Kaleido.html opens in
// the system's viewer (the help viewer of old is gone from today's
// systems, and nothing here can build an .HLP file). The HTML file is
// looked for beside the help file's place, then beside this module.
#pragma once

#include <cstddef>
#include <cstdint>

#include "os/types.h"

// The help file the dialogs use: GetHelpFilePath (settings/registry_key.h).
constexpr unsigned kHelpPathSize = 260;

// Asks for help as WinHelpA(window, helpFile, command, data) would
// (os::kHelpContext, kHelpQuit, kHelpWmHelp with a {control id, context
// id, 0, 0} list). 1 when the viewer was asked or a topic opened; 0 when
// nothing could (no help file of either kind, or kHelpQuit without the
// viewer's file, which leaves nothing to close).
int ShowHelp(HWND window, const char* helpFile, uint32_t command, uintptr_t data);

// The anchor of a context id's topic in Kaleido.html, or null for an id
// without a topic of its own.
const char* HelpTopicAnchor(uint32_t contextId);

// The file: URL of the HTML help file at `path` (a full path, '\' or '/'),
// with "#anchor" when the context id has a topic. False when it does not fit.
bool HelpTopicUrl(const char* path, uint32_t contextId, char* out, std::size_t size);
