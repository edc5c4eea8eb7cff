/*
 * Maps OK and Cancel to dialog results; `answer` is written only on OK, before the dialog ends.
 */
#include "sfx/win32/TextQuestion.h"

bool EndTextQuestion(HWND dialog, WPARAM command, int field, char* answer, int size) {
  if (LOWORD(command) == IDOK) {
    GetDlgItemTextA(dialog, field, answer, size);
    EndDialog(dialog, 1);
    return true;
  }
  if (LOWORD(command) == IDCANCEL) {
    EndDialog(dialog, 0);
    return true;
  }
  return false;
}
