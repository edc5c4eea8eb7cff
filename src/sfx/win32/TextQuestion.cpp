#include "sfx/win32/TextQuestion.h"
#include "view/win32/WindowText.h"

bool EndTextQuestion(HWND dialog, WPARAM command, int field, char* answer, size_t size,
                     size_t unitLimit) {
  if (LOWORD(command) == IDOK) {
    GetItemText(dialog, field, answer, size, unitLimit);
    EndDialog(dialog, 1);
    return true;
  }
  if (LOWORD(command) == IDCANCEL) {
    EndDialog(dialog, 0);
    return true;
  }
  return false;
}
