// An error told outside the log pane.
#pragma once

// A message box with the caption "Error" and the exclamation icon, owned by the start dialog
// while it exists, and a line of the run log. Under /quiet only the line: nobody is there to
// press OK.
void ShowErrorBox(const char* text);
