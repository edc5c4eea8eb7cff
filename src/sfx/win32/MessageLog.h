// The start dialog's text pane as the run's log: one line per call, error lines bold dark red.
#pragma once

// Makes the start dialog's text pane the rich-edit control the log and the intro need, once per
// dialog: before the first text goes into it, or before the dialog is first shown.
void PrepareMessagePane();
// Appends one line to the text pane of the start dialog; nothing when there is no dialog. The
// first line of a run replaces the intro text.
void AppendToMessageLog(const char* text, bool isError);
