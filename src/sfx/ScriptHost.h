// Everything the installation script does outside its own settings: the windows it changes, the
// programs it starts, the files it deletes, the links it makes, the registry it reads. The Win32
// application implements it over the start and license dialogs; tests record the calls.
// Each call is made only in the phase in which its command acts (sfx/Script.h), so an
// implementation may assume the window that phase belongs to exists (none in Finish).
#pragma once

#include "platform/Types.h"

// The six parameters of a Shortcut line, as written (never null; absent ones are "").
struct ShortcutParameters {
  const char* kind;         // first letter: P programs, S start menu, T startup, else desktop
  const char* source;       // target, optionally quoted, optionally followed by arguments
  const char* folder;       // sub-folder under the special folder, may be ""
  const char* description;  // may be ""
  const char* name;         // link name; "" takes the source's name part
  const char* icon;         // icon file, may be ""
};

class ScriptHost {
 public:
  virtual ~ScriptHost() = default;

  // ---- Windows ----------------------------------------------------------------------------
  // Title (Intro): the start dialog's caption; "" gives an empty caption.
  virtual void SetTitle(const char* caption) = 0;
  // License=caption (LicensePage): the license dialog's caption. Not called for an empty value.
  virtual void SetLicenseCaption(const char* caption) = 0;
  // The text of the destination field (combo box 101): Path (Intro) and TempMode (Prepare).
  virtual void SetDestinationText(const char* destination) = 0;
  // One entry appended to the destination field's list: Path (Intro).
  virtual void AddDestinationChoice(const char* destination) = 0;

  // ---- Questions --------------------------------------------------------------------------
  // The TempMode question (Prepare): Yes/No box with the question icon, owned by the start
  // dialog. True only for Yes.
  virtual bool AskTempModeQuestion(const char* question, const char* title) = 0;
  // The user declined (TempMode question): run state 1 (break requested) and the start dialog
  // ends.
  virtual void RequestBreak() = 0;

  // ---- System -----------------------------------------------------------------------------
  // The program-files folder from the registry into `out` (terminated, at most `size` bytes);
  // false and "" when it cannot be read.
  virtual bool ProgramFilesFolder(char* out, size_t size) = 0;
  // SavePath is set: `path` (`size` bytes, holds the script's path) may be replaced by the
  // destination remembered for it. Left unchanged when nothing is remembered.
  virtual void LoadPathFromRegistry(char* path, size_t size) = 0;
  // A new temporary folder ("ZebSFX" and a number nobody can foresee), made now, its name into
  // `out` ("" when none could be made) (Prepare, TempMode); the script then makes it the
  // destination field's text.
  virtual void ChooseTempFolderName(char* out, size_t size) = 0;

  // ---- Actions ----------------------------------------------------------------------------
  // Setup (Finish, presetup false) and Presetup (PreExtract, presetup true): the whole value
  // after expansion. The implementation appends the command-line tail itself.
  virtual void RunProgram(const char* command, bool presetup) = 0;
  // Delete (CleanTarget): the whole value, relative to the current folder.
  virtual void DeleteByMask(const char* mask) = 0;
  // Shortcut (PostExtract).
  virtual void CreateShortcut(const ShortcutParameters& parameters) = 0;
};
