/*
 * Carries out a system call, either a right click (code -1) or a given action code, while the game
 * waits. SystemCall turns away calls that may not run, lets rightClickMode pick the hook label,
 * the backlog or the window erase, and otherwise hands over to a MenuCall. That object copies the
 * text layers before a menu draws over them, runs the chosen action, and uses the action's result
 * to decide how the screen is given back. Script jumps, resets and loads are only announced
 * through shared flags, which the caller acts on after SystemCall returns.
 */
#include "text/system_menu.h"

#include <string>

#include "core/engine.h"
#include "core/interpreter.h"
#include "core/main_window.h"
#include "core/run_loop.h"
#include "core/script.h"
#include "core/script_error.h"
#include "core/sjis_text.h"
#include "graphics/compose.h"
#include "graphics/effect.h"
#include "graphics/sprites.h"
#include "platform/platform.h"
#include "plugins/plugins.h"
#include "save/save.h"
#include "save/save_menu.h"
#include "sound/sound.h"
#include "text/choice.h"
#include "text/lookback.h"
#include "text/text.h"
#include "text/text_item.h"
#include "text/text_window.h"
#include "text/wait_input.h"

namespace velm {

int32_t rightClickMode = 0;
int32_t rightClickEnabled = 1;
int32_t menuMode = 0;
int32_t inSystemCallCommand = 0;
int32_t saveDialogIsSave = 0;
int32_t choiceStatementStart = -1;
RMenuT RMenu;

namespace {

using namespace platform;
using namespace wait_input;

void ShowWholeScreen() {
  ComposeRect(nullptr);
  RunEffect(1, 0, std::string(), nullptr);
}

void ShowWithWindowEffect() {
  ComposeRect(nullptr);
  RunEffect(WindowEffect.type, WindowEffect.time, WindowEffect.mask, nullptr);
}

// "%s" of a question replaced by the slot's name.
std::string Question(const char* utf8, const std::string& name) {
  std::string text = SJ(utf8);
  // A byte search is enough: "%" is 0x25 and Shift-JIS trail bytes start at 0x40, so it cannot
  // match inside a character. Only the first "%s" is replaced, and a "%s" in the name itself
  // stays.
  const size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, name);
  return text;
}

// Clears menuMode on every way out, a fatal error's included.
struct MenuActive {
  MenuActive() { menuMode = 1; }
  ~MenuActive() { ClearMenuActive(); }
  // A copy's destructor would clear menuMode while the menu is still up.
  MenuActive(const MenuActive&) = delete;
  MenuActive& operator=(const MenuActive&) = delete;
};

class MenuCall {
 public:
  explicit MenuCall(int32_t code) : code_(code) {}

  void Run() {
    SaveScreenForMenu(backup_);
    // Back to the menu after a No, the layers saved once: saving them again
    // would keep the menu's in place of the game's. Every way out but those
    // that hand the screen on (a load, the backlog, the window erase, the
    // end) shows the game again, so no shaded menu stays on the screen.
    for (;;) {
      menuShaded = 0;
      windowWasShown_ = textWindowShown;
      textWindowShown = 0;
      int32_t action = code_;
      if (code_ == -1) {
        ClearTextLayers();
        const int32_t chosen = SelectWait(RMenu.caption, 0, 0);
        // The captions and codes are separate lists, so the index is checked against the codes:
        // with five captions and four codes, choosing index 4 leaves the menu.
        if (menuResetRequested || chosen < 0 || size_t(chosen) >= RMenu.codes.size()) {
          RestoringExit();
          return;
        }
        action = RMenu.codes[size_t(chosen)];
      }
      // Read before the action, which may change the flag; RestoringExit puts this value back
      // during a `systemcall`.
      drawnAtAction_ = textWindowDrawn;
      switch (Act(action)) {
        case Way::Again:
          continue;
        case Way::Restore:
          RestoringExit();
          return;
        case Way::Compose:
          ShowWholeScreen();
          return;
        case Way::End:
          return;
      }
    }
  }

 private:
  // Again shows the menu once more, Restore puts the saved layers and window flag back, Compose
  // draws the screen without them, and End draws nothing further.
  enum class Way { Again, Restore, Compose, End };

  bool FromMenu() const { return code_ == -1; }

  Way Act(int32_t action) {
    switch (action) {
      case kActionLookback:
        ShowWholeScreen();
        RestoreScreenAfterMenu(backup_);
        // The game's layers are back by now, so the backlog does not start from the menu's text.
        // Only a result of 0 has the screen drawn again here.
        if (LookbackView() == 0) ShowWholeScreen();
        return Way::End;
      case kActionWindowErase:
        // From the menu the saved layers must return first, because WindowErase draws from them
        // once it ends. A window that was not shown leaves nothing to erase.
        if (FromMenu()) {
          if (!windowWasShown_) return Way::Restore;
          RestoreScreenAfterMenu(backup_);
          textWindowShown = 1;
        } else {
          textWindowShown = 1;
        }
        WindowErase();
        return Way::End;
      case kActionLoad:
        return SlotAction(false);
      case kActionSave:
        return SlotAction(true);
      // The dialogs offer the same slots as the menus in the window.
      case kActionSaveDialog:
      case kActionLoadDialog:
        saveDialogIsSave = action == kActionSaveDialog ? 1 : 0;
        return SlotAction(saveDialogIsSave != 0);
      case kActionReset:
        return Confirmed("リセットします。よろしいですか？") ? ResetGame() : Declined();
      case kActionSkip:
        // Posted, not sent: the command stays queued until messages are next handled, and this
        // call goes on to restore the screen.
        PostMessage(MainWindow(), WM_COMMAND, kMenuSkip, 0);
        return Way::Restore;
      case kActionResetDialog: {
        const int answer = MessageBox(MainWindow(), SJ("タイトルに戻ります。よろしいですか？"), SJ("タイトルに戻る"),
                                      MB_YESNO | MB_ICONQUESTION);
        return answer == IDYES ? ResetGame() : Way::Restore;
      }
      case kActionEnd:
        if (!Confirmed("終了します。よろしいですか？")) return Declined();
        // Plugins are finalized while the window still exists; End then keeps Run from drawing
        // after it is destroyed.
        FinalizeLayerPlugins();
        if (IsWindow(MainWindow())) DestroyWindow(MainWindow());
        return Way::End;
      // Takes kActionClearPage and any code outside the list, such as 11. Compose skips the
      // backup, which would bring the cleared text back.
      default:
        ClearTextPage();
        textWindowDrawn = 0;
        textWindowShown = 0;
        return Way::Compose;
    }
  }

  bool Confirmed(const char* utf8Question) {
    menuShaded = 0;
    ClearTextLayers();
    return ConfirmYesNo(SJ(utf8Question)) == 1;
  }

  Way Declined() const { return FromMenu() && !menuResetRequested ? Way::Again : Way::Restore; }

  // The screen of the game without its text until the reset draws anew.
  static Way ResetGame() {
    StopAllSound(true);
    // Only a request; a text line being shown also ends at its wait when it finds this set.
    resetPending = 1;
    return Way::Compose;
  }

  // A No returns to the slot list, not to the menu; leaving the list restores the game. Slots
  // count from 0 here and from 1 in the save functions, so slot 0 becomes SaveGame(1).
  Way SlotAction(bool save) {
    for (;;) {
      menuShaded = 0;
      ClearTextLayers();
      std::string name;
      const int32_t slot = SaveLoadMenu(save, name);
      if (slot < 0) return Way::Restore;
      const std::string question =
          Question(save ? "%sにセーブします。よろしいですか？" : "%sをロードします。よろしいですか？", name);
      if (ConfirmYesNo(question) == 1) {
        if (save) {
          SaveGame(slot + 1);
          return Way::Restore;
        }
        if (LoadGame(slot + 1)) {
          gameLoaded = 1;
          // Restoring here would lay the old text over the loaded game's.
          return Way::End;
        }
        // The file went or cannot be read: the game goes on as it was.
        PlayIfSet(MenuSounds.warning);
        continue;
      }
      if (menuResetRequested) return Way::Restore;
    }
  }

  void RestoringExit() {
    if (inSystemCallCommand) textWindowDrawn = drawnAtAction_;
    textWindowShown = windowWasShown_;
    RestoreScreenAfterMenu(backup_);
    ShowWholeScreen();
  }

  const int32_t code_;
  MenuTextBackup backup_;
  int32_t windowWasShown_ = 0;
  int32_t drawnAtAction_ = 0;
};

// Does not run the routine itself: it pushes the return position and moves the script to the
// label. In a choice starting at 1200 with the cursor at 1250, 1200 is pushed; otherwise 1250.
void CallHookLabel() {
  rgosubActive = 1;
  if (CallStack.depth > 999) ScriptError(SJ("スタックエラー"), SJ("rgosub処理のせいでスタックが溢れました。"));
  PushCallStack(waitGlyphKind == 2 && choiceStatementStart >= 0 ? choiceStatementStart : scriptCursor);
  JumpToLabel(HookLabels.rgosub);
}

bool EraseEnds() {
  return ClickFlags.left || ClickFlags.right || Held(VK_SPACE) || Held(VK_ESCAPE);
}

}  // namespace

void SaveScreenForMenu(MenuTextBackup& backup) {
  backup.layerCopy = TextColorLayer;
  backup.skipRestore = 0;
  backup.coverageCopy = TextCoverage;
}

void RestoreScreenAfterMenu(const MenuTextBackup& backup) {
  if (backup.skipRestore) return;
  // A layer remade at another size meanwhile keeps what it holds.
  if (backup.coverageCopy.size() != TextCoverage.size()) return;
  TextColorLayer = backup.layerCopy;
  TextCoverage = backup.coverageCopy;
}

void ClearMenuActive() { menuMode = 0; }

void WindowErase() {
  const int32_t drawn = textWindowDrawn;
  textWindowDrawn = 0;
  windowEraseActive = 1;
  SetWindowChipsVisible(0);
  ComposeRect(nullptr);
  windowEraseActive = 0;
  RunEffect(WindowEffect.type, WindowEffect.time, WindowEffect.mask, nullptr);
  // Clicks from before the erase must not end it at once, nor may the right click that called it.
  DropQueued(WM_LBUTTONUP);
  DropQueued(WM_LBUTTONDOWN);
  ClickFlags.right = 0;
  if (!menuResetRequested) {
    for (;;) {
      if (DoEventsIdle() && EraseEnds()) break;
      AnimateSprites();
      if (menuResetRequested) break;
    }
  }
  // Key state is read afresh on every look, so this ends once both are up.
  while (IsKeyDown(VK_SPACE) || IsKeyDown(VK_ESCAPE)) Sleep(0);
  // The click that ended the erase is used up here, so it does not also answer the wait
  // underneath.
  ClickFlags = ClickFlagsT{};
  textWindowDrawn = drawn;
  DropQueued(WM_LBUTTONUP);
  SetWindowChipsVisible(1);
  ShowWithWindowEffect();
}

void SystemCall(int32_t code) {
  // A headless run reports each call.
  platform::Observe("systemcall", std::to_string(code));
  // Both switches stop right clicks only; an explicit action code passes.
  if (code == -1 && (rightClickMode == -2 || rightClickEnabled == 0)) return;
  if (menuMode) return;
  const MenuActive active;
  if (rightClickMode == 2) {
    if (code == -1) CallHookLabel();
    return;
  }
  if (rightClickMode == -1) {
    LookbackView();
    return;
  }
  // An action code goes on to MenuCall even in mode 0.
  if (rightClickMode == 0 && code == -1) {
    if (textWindowShown) WindowErase();
    return;
  }
  MenuCall(code).Run();
}

void SystemMenuRunDefaults() {
  rightClickMode = 0;
  menuMode = 0;
  menuShaded = 0;
  inSystemCallCommand = 0;
  choiceStatementStart = -1;
}

// Leaves rightClickMode alone, as SystemMenuRunDefaults leaves rightClickEnabled.
void SystemMenuResetDefaults() {
  rightClickEnabled = 1;
  menuMode = 0;
}

}  // namespace velm
