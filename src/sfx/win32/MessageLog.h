// The start dialog's text pane as the run's log: one line per call, error lines bold dark red.
#pragma once

// Appends one line to the text pane of the start dialog; nothing when there is no dialog. The
// first line of a run replaces the intro text.
void AppendToMessageLog(const char* text, bool isError);
