#pragma once

// The whole page the document preview loads for a Markdown text (the editor's
// markdownHTML inside its previewPage), its HTML written to the preview file on the way.

#include <string>

std::string markdownPreviewPage(const std::string& text);
