/* The least a program of either kind does under wine, for bench/module_speed.sh to set beside
 * the module and the tool: built as a console program it only starts and ends; built with
 * -DWITH_DIALOG -mwindows it is a windowed program that loads the common controls and makes a
 * hidden dialog that ends itself, as a silent installer does before it extracts anything. */
#include <windows.h>

#ifdef WITH_DIALOG
#include <commctrl.h>

static INT_PTR CALLBACK EndAtOnce(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  (void)wParam;
  (void)lParam;
  if (message != WM_INITDIALOG) return FALSE;
  EndDialog(dialog, 0);
  return TRUE;
}
#endif

int main(void) {
#ifdef WITH_DIALOG
  INITCOMMONCONTROLSEX classes = {sizeof classes, ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&classes);
  /* A template in memory: caption, system menu and the dialog font, no controls. */
  static WORD storage[64];
  DLGTEMPLATE* dialog = (DLGTEMPLATE*)storage;
  dialog->style = DS_MODALFRAME | DS_SETFONT | WS_CAPTION | WS_SYSMENU;
  dialog->cx = 200;
  dialog->cy = 100;
  WORD* p = (WORD*)(dialog + 1);
  *p++ = 0; /* no menu */
  *p++ = 0; /* the standard class */
  *p++ = 0; /* no caption text */
  *p++ = 8; /* point size */
  for (const wchar_t* font = L"MS Shell Dlg"; (*p++ = *font) != 0; ++font) {
  }
  DialogBoxIndirectParamW(GetModuleHandleW(NULL), dialog, NULL, EndAtOnce, 0);
#endif
  return 0;
}
