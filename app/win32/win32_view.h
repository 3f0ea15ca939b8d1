// The window on Windows: TfrmCompactador's controls made with the system's own controls,
// Panel1 carrying them at their designed places scaled to the monitor's DPI. The view maps
// the behaviour's view interface onto the controls and hands every click, drop, key and
// close to the behaviour; it decides nothing itself.
#pragma once

#include "app/window_view.h"

#include <windows.h>
#include <shellapi.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace app {
class TfrmCompactador;
}

namespace app::win32 {

class TWin32View final : public TWindowView {
public:
    explicit TWin32View(HINSTANCE instance);
    ~TWin32View() override;
    TWin32View(const TWin32View&) = delete;
    TWin32View& operator=(const TWin32View&) = delete;

    // The behaviour whose handlers the controls call; none until set.
    void SetBehaviour(TfrmCompactador* behaviour) { FBehaviour = behaviour; }

    void Show(int showCommand);
    // Runs the window's messages until it is closed; returns the exit code.
    int RunMessageLoop();

    std::optional<std::vector<std::string>> PickFiles() override;
    std::optional<std::string> PickFolder(const std::string& startFolder, const TAcceptFolder& acceptFolder) override;
    bool AskYesNo(const std::string& question) override;
    void ShowMessage(const std::string& text) override;
    void ShowError(const std::string& text) override;

    std::vector<std::string> ListLines() override;
    bool ListEndsWithLineBreak() override;
    void AppendToList(const std::string& text) override;
    std::string Destination() override;
    void SetDestination(const std::string& text) override;

    void SetBusy(bool busy) override;
    void BeginProgress() override;
    void ShowProgress(std::int64_t done, std::int64_t total, const std::string& fileName) override;
    void ShowFinished() override;
    void HideProgress() override;
    void SetCancelEnabled(bool enabled) override;
    void PostToWindowThread(std::function<void()> function) override;
    void CloseWindow() override;

    // The main window's procedure, for its window class.
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

private:
    struct TFontDeleter {
        void operator()(HFONT font) const { DeleteObject(font); }
    };
    using TFont = std::unique_ptr<std::remove_pointer_t<HFONT>, TFontDeleter>;

    static LRESULT CALLBACK DropProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR view);
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

    void CreateControls();
    // Places every control and sets the font for dpi.
    void LayOut(UINT dpi);
    void Clicked(int id);
    void Dropped(HWND control, HDROP drop);
    // Keys handled before the dialog navigation: Enter presses the focused button (a fresh
    // press only, never the key's auto-repeat), Escape cancels running work.
    bool HandleKey(const MSG& message);
    // Gives control the keyboard focus now if the window is active, else once it is
    // activated again.
    void FocusControl(HWND control);
    // The control with the focus, or the one that gets it back when the window is activated.
    HWND CurrentFocus() const;
    // Once work has ended and the strip is going, the focus returns to the control that
    // had it before the work, unless the operator has put it on another control since.
    void ReturnFocusAfterWork();
    void DeliverPosted();
    LRESULT DescribeFont(HWND control) const;
    LRESULT DescribeIcons() const;
    HWND Control(int id) const;
    HWND BoxOwner() const;

    HINSTANCE FInstance;
    HWND FWindow = nullptr;
    HWND FPanel = nullptr;
    TfrmCompactador* FBehaviour = nullptr;
    TFont FFont;
    HICON FFolderImage = nullptr;
    UINT FDpi = 96;
    UINT FFontQuery = 0;
    UINT FIconQuery = 0;
    bool FBusy = false;
    HWND FFocusBeforeBusy = nullptr;
    HWND FFocusOnActivate = nullptr; // the control that had the focus when the window was deactivated
    std::mutex FPostedLock;
    HWND FPostTarget = nullptr; // the window while it exists; read by other threads under the lock
    std::deque<std::function<void()>> FPosted;
};

} // namespace app::win32
