// The host's line tracking: the command line of "track-lines" and its run
// through the module's text detector builder and lines tracker, by
// registered names only.
#pragma once
#include "TextDetection.h"
#include <cstdio>

namespace CLI {
class App;
} // namespace CLI

namespace Host {

extern const char* const LineTrackingUsage;
extern const char* const LineTrackingHelp;

// Adds the command "track-lines IMAGE" to the program, read into the request
// (its image path; the FAST text detector, text height not known).
CLI::App* AddLineTrackingCommand(CLI::App& program, CTextDetectionRequest& request);

// Detects the text objects as DetectText does, joins them into text lines
// with the lines tracker's starting settings and writes one line per text
// line: the positions of its objects in the detection's order (as
// "detect-text" lists them), separated by spaces. Failures raise an
// exception with one line of text.
void TrackLines(const CTextDetectionRequest& request, std::FILE* output);

} // namespace Host
