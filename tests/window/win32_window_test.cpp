// The Windows window, driven from outside as an operator would: compactador.exe is started
// and read and worked through Win32 messages (class, text, place and size of every control,
// tab order, focus, message boxes), its fonts through the window's own font query, and
// worked from the keyboard and the mouse by real input through the system's input queue
// (SendInput; keys posted straight to a control would skip the focus, which is tested). Runs
// under Wine in an X server, started by tools/test-windows.sh with the program's path and
// a working folder on drive D: that the script has filled:
//   win32_window_test.exe COMPACTADOR.EXE D:\FOLDER [gtest options]
// The script then checks the archives and files left in that folder with peer tools.
#include "app/win32/control_ids.h"
#include "app/win32/label_fit.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

using namespace app::win32;

namespace {

std::wstring ProgramPath;
std::wstring WorkFolder; // with a trailing separator

// A window's text through WM_GETTEXT: GetWindowText on another process's window gives
// the text it was created with, never what an edit control holds now.
std::wstring TextOf(HWND window)
{
    const auto length = static_cast<std::size_t>(SendMessageW(window, WM_GETTEXTLENGTH, 0, 0));
    std::wstring text(length + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        SendMessageW(window, WM_GETTEXT, static_cast<WPARAM>(text.size()), reinterpret_cast<LPARAM>(text.data()))));
    return text;
}

std::wstring ClassOf(HWND window)
{
    wchar_t name[64] = {};
    GetClassNameW(window, name, static_cast<int>(std::size(name)));
    return name;
}

std::string Bytes(const std::wstring& path)
{
    std::ifstream file(std::filesystem::path(path), std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Waits until condition holds; false after the time allowed.
template <typename TCondition>
bool WaitFor(TCondition condition, std::chrono::milliseconds allowed = std::chrono::seconds(60))
{
    const auto deadline = std::chrono::steady_clock::now() + allowed;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Real input: events put into the system's input queue by SendInput, as a keyboard and a
// mouse give them, so that they reach whichever window has the focus, as an operator's do.
INPUT KeyEvent(WORD key, bool up)
{
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    return input;
}

void SendEvents(std::vector<INPUT> events)
{
    SendInput(static_cast<UINT>(events.size()), events.data(), sizeof(INPUT));
    // The window's thread reads them in its own time.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
}

void PressKey(WORD key, bool shift = false)
{
    std::vector<INPUT> events;
    if (shift)
        events.push_back(KeyEvent(VK_SHIFT, false));
    events.push_back(KeyEvent(key, false));
    events.push_back(KeyEvent(key, true));
    if (shift)
        events.push_back(KeyEvent(VK_SHIFT, true));
    SendEvents(std::move(events));
}

// A left click at the middle of window.
void ClickOn(HWND window)
{
    RECT bounds;
    GetWindowRect(window, &bounds);
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN), screenHeight = GetSystemMetrics(SM_CYSCREEN);
    INPUT move{};
    move.type = INPUT_MOUSE;
    move.mi.dx = MulDiv((bounds.left + bounds.right) / 2, 65535, screenWidth - 1);
    move.mi.dy = MulDiv((bounds.top + bounds.bottom) / 2, 65535, screenHeight - 1);
    move.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    INPUT down = move, up = move;
    down.mi.dwFlags = MOUSEEVENTF_LEFTDOWN | MOUSEEVENTF_ABSOLUTE;
    up.mi.dwFlags = MOUSEEVENTF_LEFTUP | MOUSEEVENTF_ABSOLUTE;
    SendEvents({move});
    SendEvents({down, up});
}

// The running program and its window.
class TRunningWindow {
public:
    TRunningWindow()
    {
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        std::wstring commandLine = L"\"" + ProgramPath + L"\"";
        if (!CreateProcessW(ProgramPath.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                            WorkFolder.c_str(), &startup, &FProcess))
            throw std::runtime_error("compactador.exe did not start");
        // The first click after the window shows can be lost: wait for it to be idle.
        WaitForInputIdle(FProcess.hProcess, 30000);
        WaitFor([this] {
            FWindow = FindWindowW(MAIN_WINDOW_CLASS, nullptr);
            return FWindow != nullptr && IsWindowVisible(FWindow);
        });
        if (FWindow == nullptr)
            throw std::runtime_error("compactador.exe shows no window");
        FPanel = GetDlgItem(FWindow, ID_PANEL1);
        WaitForInputIdle(FProcess.hProcess, 30000);
    }
    ~TRunningWindow()
    {
        PostMessageW(FWindow, WM_CLOSE, 0, 0);
        if (WaitForSingleObject(FProcess.hProcess, 20000) != WAIT_OBJECT_0)
            TerminateProcess(FProcess.hProcess, 1);
        CloseHandle(FProcess.hThread);
        CloseHandle(FProcess.hProcess);
    }
    TRunningWindow(const TRunningWindow&) = delete;
    TRunningWindow& operator=(const TRunningWindow&) = delete;

    HWND Window() const { return FWindow; }
    HWND Panel() const { return FPanel; }
    HWND Control(int id) const { return GetDlgItem(FPanel, id); }
    DWORD ThreadId() const { return FProcess.dwThreadId; }

    // A control's place and size inside Panel1.
    RECT Bounds(int id) const
    {
        RECT bounds;
        GetWindowRect(Control(id), &bounds);
        MapWindowPoints(nullptr, FPanel, reinterpret_cast<POINT*>(&bounds), 2);
        return bounds;
    }

    HWND Focus() const
    {
        GUITHREADINFO info{};
        info.cbSize = sizeof(info);
        GetGUIThreadInfo(FProcess.dwThreadId, &info);
        return info.hwndFocus;
    }

    void Click(int id) const { PostMessageW(Control(id), BM_CLICK, 0, 0); }
    void SetText(int id, const std::wstring& text) const
    {
        SendMessageW(Control(id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }

    // The program's message box once it is up (a dialog of the window's thread).
    HWND WaitForBox() const
    {
        HWND box = nullptr;
        WaitFor([&] { return (box = VisibleBox()) != nullptr; });
        return box;
    }

    // The program's message box shown now, if any.
    HWND VisibleBox() const
    {
        HWND box = nullptr;
        EnumThreadWindows(FProcess.dwThreadId, KeepVisibleBox, reinterpret_cast<LPARAM>(&box));
        return box;
    }

    // Waits until no work runs: both command buttons enabled and the strip hidden.
    bool WaitUntilIdle() const
    {
        return WaitFor([this] {
            return IsWindowEnabled(Control(ID_BTNCOMPACTA)) && !IsWindowVisible(Control(ID_BTNCANCELAR));
        });
    }

    bool WaitForFocus(int id, std::chrono::milliseconds allowed = std::chrono::seconds(5)) const
    {
        return WaitFor([&] { return Focus() == Control(id); }, allowed);
    }

    // A real click into a control that takes the focus, clicked again while the focus does
    // not come (the first click after the window shows can be lost).
    bool ClickInto(int id) const
    {
        for (int attempt = 0; attempt < 5; ++attempt) {
            ClickOn(Control(id));
            if (WaitForFocus(id, std::chrono::seconds(2)))
                return true;
        }
        return false;
    }

private:
    static BOOL CALLBACK KeepVisibleBox(HWND window, LPARAM found)
    {
        if (ClassOf(window) != L"#32770" || !IsWindowVisible(window))
            return TRUE;
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }

    PROCESS_INFORMATION FProcess{};
    HWND FWindow = nullptr;
    HWND FPanel = nullptr;
};

// Asks the test command for a picture of the screen (it watches the work folder for
// NAME-shown and answers with NAME-taken), waiting a little for it.
void AskForPicture(const std::wstring& name)
{
    std::ofstream(std::filesystem::path(WorkFolder + name + L"-shown")).put('\n');
    WaitFor([&] { return GetFileAttributesW((WorkFolder + name + L"-taken").c_str()) != INVALID_FILE_ATTRIBUTES; },
            std::chrono::seconds(10));
}

struct TBoxContents {
    std::wstring Caption;
    std::wstring Text;
    bool HasIcon = false;
};

TBoxContents ReadAndDismiss(HWND box)
{
    TBoxContents contents;
    contents.Caption = TextOf(box);
    for (HWND child = GetWindow(box, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        if (ClassOf(child) != L"Static" || !IsWindowVisible(child))
            continue;
        const auto style = static_cast<DWORD>(GetWindowLongPtrW(child, GWL_STYLE));
        if ((style & SS_TYPEMASK) == SS_ICON)
            contents.HasIcon = SendMessageW(child, STM_GETICON, 0, 0) != 0;
        else if (!TextOf(child).empty())
            contents.Text = TextOf(child);
    }
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    WaitFor([box] { return !IsWindow(box); });
    return contents;
}

struct TDesignedControl {
    int Id;
    const wchar_t* Name;
    const wchar_t* ClassName;
    const wchar_t* Text;
    RECT Bounds; // left, top, width, height
    bool Visible;
};

const TDesignedControl DESIGNED_CONTROLS[] = {
    {ID_LABEL1, L"Label1", L"Static", L"Origem", {16, 24, 34, 13}, true},
    {ID_MEMO1, L"Memo1", L"Edit", L"", {16, 48, 601, 210}, true},
    {ID_SPEEDBUTTON1, L"SpeedButton1", L"Button", L"", {623, 48, 23, 22}, true},
    {ID_BUTTON1, L"Button1", L"Button", L"Selecionar Arquivos", {464, 264, 153, 25}, true},
    {ID_BTNDESCOMPACTA, L"btnDescompacta", L"Button", L"Descompactar", {464, 307, 153, 25}, true},
    {ID_LABEL2, L"Label2", L"Static", L"Destino(Informe o caminho e o nome do arquivo com a extensão Ex.:Balomix.zip)",
     {16, 317, 386, 13}, true},
    {ID_EDTDESTINO, L"edtDestino", L"Edit", L"", {16, 333, 337, 21}, true},
    {ID_SPEEDBUTTON2, L"SpeedButton2", L"Button", L"", {359, 333, 23, 22}, true},
    {ID_BTNUPLOAD, L"btnUpload", L"Button", L"Upload", {16, 367, 321, 25}, true},
    {ID_BTNCOMPACTA, L"btnCompacta", L"Button", L"Compactar", {464, 367, 153, 25}, true},
    // The progress strip exists but is hidden while nothing runs.
    {ID_PBPROGRESSO, L"pbProgresso", L"msctls_progress32", L"", {16, 267, 337, 19}, false},
    {ID_BTNCANCELAR, L"btnCancelar", L"Button", L"Cancelar", {359, 264, 90, 25}, false},
    {ID_LBLARQUIVO, L"lblArquivo", L"Static", L"", {16, 292, 433, 15}, false},
};

// The labels that widen to the right where their captions need more room than designed.
bool IsCaptionFittingLabel(int id)
{
    return id == ID_LABEL1 || id == ID_LABEL2;
}

class WindowLook : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        Window = new TRunningWindow();
        AskForPicture(L"idle");
    }
    static void TearDownTestSuite()
    {
        delete Window;
        Window = nullptr;
    }
    static TRunningWindow* Window;
};
TRunningWindow* WindowLook::Window = nullptr;

TEST_F(WindowLook, CaptionClientAreaAndFrame)
{
    EXPECT_EQ(TextOf(Window->Window()), L"Compactados e  Descompactador");
    RECT client;
    GetClientRect(Window->Window(), &client);
    EXPECT_EQ(client.right, 655);
    EXPECT_EQ(client.bottom, 398);
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(Window->Window(), GWL_STYLE));
    for (const DWORD part : {WS_THICKFRAME, WS_SYSMENU, WS_MINIMIZEBOX, WS_MAXIMIZEBOX, WS_CAPTION})
        EXPECT_EQ(style & part, part) << std::hex << part;
    // The program's icon on the caption and the task-bar button (read by the window itself:
    // Wine answers WM_GETICON from another process with nothing).
    EXPECT_EQ(SendMessageW(Window->Window(), RegisterWindowMessageW(ICON_QUERY_MESSAGE), 0, 0), 3);
    // Panel1 fills the client area and carries the controls.
    EXPECT_EQ(ClassOf(Window->Panel()), PANEL_CLASS);
    EXPECT_EQ(TextOf(Window->Panel()), L"Panel1");
    RECT panel;
    GetClientRect(Window->Panel(), &panel);
    EXPECT_EQ(panel.right, 655);
    EXPECT_EQ(panel.bottom, 398);
}

TEST_F(WindowLook, EveryControlAtItsDesignedPlace)
{
    for (const TDesignedControl& designed : DESIGNED_CONTROLS) {
        SCOPED_TRACE(testing::Message() << std::string(designed.Name, designed.Name + wcslen(designed.Name)));
        const HWND control = Window->Control(designed.Id);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(lstrcmpiW(ClassOf(control).c_str(), designed.ClassName), 0);
        EXPECT_EQ(TextOf(control), designed.Text);
        const RECT bounds = Window->Bounds(designed.Id);
        EXPECT_EQ(bounds.left, designed.Bounds.left);
        EXPECT_EQ(bounds.top, designed.Bounds.top);
        if (IsCaptionFittingLabel(designed.Id)) // widened where its caption needs it (WindowAtDpi)
            EXPECT_GE(bounds.right - bounds.left, designed.Bounds.right);
        else
            EXPECT_EQ(bounds.right - bounds.left, designed.Bounds.right);
        EXPECT_EQ(bounds.bottom - bounds.top, designed.Bounds.bottom);
        EXPECT_EQ(IsWindowVisible(control) != FALSE, designed.Visible);
        EXPECT_TRUE(IsWindowEnabled(control));
    }
}

TEST_F(WindowLook, ListIsMultiLineWithVerticalScrollBarAndNoWrap)
{
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(Window->Control(ID_MEMO1), GWL_STYLE));
    EXPECT_TRUE(style & ES_MULTILINE);
    EXPECT_TRUE(style & WS_VSCROLL);
    EXPECT_FALSE(style & WS_HSCROLL);
    EXPECT_TRUE(style & ES_AUTOHSCROLL); // a long line scrolls instead of wrapping
}

TEST_F(WindowLook, ImageButtonsShowTheFolderImageAndTakeNoFocus)
{
    for (const int id : {ID_SPEEDBUTTON1, ID_SPEEDBUTTON2}) {
        const HWND button = Window->Control(id);
        // BS_ICON is read only on a button: the same bit means something else on an edit.
        EXPECT_TRUE(static_cast<DWORD>(GetWindowLongPtrW(button, GWL_STYLE)) & BS_ICON);
        const auto image = reinterpret_cast<HICON>(SendMessageW(button, BM_GETIMAGE, IMAGE_ICON, 0));
        EXPECT_NE(image, nullptr);
        EXPECT_FALSE(static_cast<DWORD>(GetWindowLongPtrW(button, GWL_STYLE)) & WS_TABSTOP);
    }
}

TEST_F(WindowLook, StartingFocusAndTabOrder)
{
    EXPECT_EQ(Window->Focus(), Window->Control(ID_EDTDESTINO));
    const int order[] = {ID_EDTDESTINO, ID_BTNCOMPACTA, ID_BTNDESCOMPACTA, ID_MEMO1, ID_BUTTON1, ID_BTNUPLOAD};
    for (std::size_t i = 0; i < std::size(order); ++i) {
        const HWND next = GetNextDlgTabItem(Window->Window(), Window->Control(order[i]), FALSE);
        EXPECT_EQ(next, Window->Control(order[(i + 1) % std::size(order)])) << "after control " << order[i];
    }
}

TEST_F(WindowLook, TahomaWithTheDesignedHeight)
{
    const UINT query = RegisterWindowMessageW(FONT_QUERY_MESSAGE);
    for (const TDesignedControl& designed : DESIGNED_CONTROLS) {
        const auto answer = static_cast<DWORD>(
            SendMessageW(Window->Window(), query, reinterpret_cast<WPARAM>(Window->Control(designed.Id)), 0));
        const auto atom = static_cast<ATOM>(LOWORD(answer));
        ASSERT_NE(atom, 0);
        wchar_t face[LF_FACESIZE] = {};
        GlobalGetAtomNameW(atom, face, LF_FACESIZE);
        GlobalDeleteAtom(atom);
        EXPECT_STREQ(face, L"Tahoma");
        EXPECT_EQ(static_cast<short>(HIWORD(answer)), -11);
    }
}

// Placed last in the suite: it changes the window's size.
TEST_F(WindowLook, PanelCaptionShowsWhenEnlargedAndControlsKeepTheirPlaces)
{
    RECT frame{0, 0, 1000, 700};
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(Window->Window(), GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrW(Window->Window(), GWL_EXSTYLE)));
    SetWindowPos(Window->Window(), nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER);
    WaitFor([] { return false; }, std::chrono::milliseconds(500));
    RECT panel;
    GetClientRect(Window->Panel(), &panel);
    EXPECT_EQ(panel.right, 1000);
    EXPECT_EQ(panel.bottom, 700);
    const RECT memo = Window->Bounds(ID_MEMO1);
    EXPECT_EQ(memo.left, 16);
    EXPECT_EQ(memo.right - memo.left, 601);

    // The caption is drawn in the middle of the panel, now clear of every control: some
    // pixels there differ from the panel's colour.
    POINT middle{500, 350};
    ClientToScreen(Window->Panel(), &middle);
    const HDC screen = GetDC(nullptr);
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    int inked = 0;
    for (int y = middle.y - 8; y <= middle.y + 8; ++y)
        for (int x = middle.x - 30; x <= middle.x + 30; ++x)
            inked += GetPixel(screen, x, y) != face ? 1 : 0;
    ReleaseDC(nullptr, screen);
    EXPECT_GT(inked, 20);
}

// Work through the window, one fresh program per case.
class WindowWork : public testing::Test {
protected:
    TRunningWindow Window;
};

TEST_F(WindowWork, PackShowsTheSuccessBoxOnceTheArchiveIsComplete)
{
    Window.SetText(ID_MEMO1, WorkFolder + L"src\\a.txt\r\n" + WorkFolder + L"src\\b.bin\r\n");
    Window.SetText(ID_EDTDESTINO, WorkFolder + L"packed.zip");
    Window.Click(ID_BTNCOMPACTA);
    const TBoxContents box = ReadAndDismiss(Window.WaitForBox());
    EXPECT_EQ(box.Caption, L"compactador");
    EXPECT_EQ(box.Text, L"Arquivos compactados com sucessooooo!!!");
    EXPECT_FALSE(box.HasIcon);
    EXPECT_TRUE(Window.WaitUntilIdle());
    EXPECT_EQ(GetFileAttributesW((WorkFolder + L"packed.zip").c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
}

TEST_F(WindowWork, EmptyMiddleLineFailsInTheErrorBoxAndTheWindowKeepsItsInputs)
{
    const std::wstring list = WorkFolder + L"src\\a.txt\r\n\r\n" + WorkFolder + L"src\\b.bin";
    const std::wstring destination = WorkFolder + L"empty-line.zip";
    Window.SetText(ID_MEMO1, list);
    Window.SetText(ID_EDTDESTINO, destination);
    Window.Click(ID_BTNCOMPACTA);
    const TBoxContents box = ReadAndDismiss(Window.WaitForBox());
    EXPECT_EQ(box.Caption, L"compactador");
    EXPECT_EQ(box.Text, L"File name must not be empty.");
    EXPECT_TRUE(box.HasIcon);
    EXPECT_TRUE(Window.WaitUntilIdle());
    EXPECT_EQ(TextOf(Window.Control(ID_MEMO1)), list);
    EXPECT_EQ(TextOf(Window.Control(ID_EDTDESTINO)), destination);
    EXPECT_EQ(GetFileAttributesW(destination.c_str()), INVALID_FILE_ATTRIBUTES);
}

// Real keys through the system: after a real click into the list, Tab and Shift+Tab visit
// every tab stop in the designed order, round and round, leaving the list both ways.
TEST_F(WindowWork, TabAndShiftTabCycleThroughEveryTabStop)
{
    const int order[] = {ID_MEMO1, ID_BUTTON1, ID_BTNUPLOAD, ID_EDTDESTINO, ID_BTNCOMPACTA, ID_BTNDESCOMPACTA};
    const std::size_t count = std::size(order);
    ASSERT_TRUE(Window.ClickInto(ID_MEMO1)) << "the click into the list never gave it the focus";
    for (std::size_t step = 1; step <= count + 1; ++step) {
        PressKey(VK_TAB);
        ASSERT_TRUE(Window.WaitForFocus(order[step % count])) << "Tab number " << step;
    }
    ASSERT_TRUE(Window.ClickInto(ID_MEMO1));
    for (std::size_t step = 1; step <= count + 1; ++step) {
        PressKey(VK_TAB, true);
        ASSERT_TRUE(Window.WaitForFocus(order[(count - step % count) % count])) << "Shift+Tab number " << step;
    }
}

// Puts the focus on "Compactar" as a keyboard user does: a click into the destination, Tab.
void FocusCompactarByKeys(const TRunningWindow& window)
{
    if (!window.ClickInto(ID_MEMO1) || !window.ClickInto(ID_EDTDESTINO))
        ADD_FAILURE() << "the clicks into the window never gave it the focus";
    PressKey(VK_TAB);
    if (!window.WaitForFocus(ID_BTNCOMPACTA))
        ADD_FAILURE() << "Tab from the destination did not reach \"Compactar\"";
}

// The ways an operator starts a pack and stops it at work: the strip's "Cancelar", Escape
// and Enter; posted to the controls, or real input from the keyboard and the mouse.
struct TCancelWay {
    const char* Name;
    void (*Start)(const TRunningWindow& window);
    void (*Cancel)(const TRunningWindow& window);
    bool RealInput; // then the focus is also checked: on "Cancelar" at work, back after
};

void PostedClickOnCompactar(const TRunningWindow& window)
{
    window.Click(ID_BTNCOMPACTA);
}

void TabAndEnter(const TRunningWindow& window)
{
    FocusCompactarByKeys(window);
    PressKey(VK_RETURN);
}

const TCancelWay CANCEL_WAYS[] = {
    {"CancelarButton", PostedClickOnCompactar, [](const TRunningWindow& window) { window.Click(ID_BTNCANCELAR); },
     false},
    {"EscapeKey", PostedClickOnCompactar,
     [](const TRunningWindow& window) {
         PostMessageW(window.Control(ID_EDTDESTINO), WM_KEYDOWN, VK_ESCAPE, 1);
         PostMessageW(window.Control(ID_EDTDESTINO), WM_KEYUP, VK_ESCAPE, 0xC0000001);
     },
     false},
    {"RealClickThenEscape",
     [](const TRunningWindow& window) {
         if (!window.ClickInto(ID_MEMO1))
             ADD_FAILURE() << "the click into the list never gave it the focus";
         ClickOn(window.Control(ID_BTNCOMPACTA));
     },
     [](const TRunningWindow&) { PressKey(VK_ESCAPE); }, true},
    {"TabEnterThenEscape", TabAndEnter, [](const TRunningWindow&) { PressKey(VK_ESCAPE); }, true},
    {"TabEnterThenEnter", TabAndEnter, [](const TRunningWindow&) { PressKey(VK_RETURN); }, true},
    {"TabEnterThenSpace", TabAndEnter, [](const TRunningWindow&) { PressKey(VK_SPACE); }, true},
    // The Enter that started the pack is held: its auto-repeat must not cancel, a fresh
    // press does.
    {"HeldEnterThenFreshEnter",
     [](const TRunningWindow& window) {
         FocusCompactarByKeys(window);
         SendEvents({KeyEvent(VK_RETURN, false)});
     },
     [](const TRunningWindow& window) {
         SendEvents({KeyEvent(VK_RETURN, false)}); // the key still down: a repeat
         std::this_thread::sleep_for(std::chrono::milliseconds(500));
         if (IsWindowEnabled(window.Control(ID_BTNCOMPACTA)))
             ADD_FAILURE() << "the held Enter's repeat cancelled the pack";
         SendEvents({KeyEvent(VK_RETURN, true)});
         PressKey(VK_RETURN);
     },
     true},
};

void PrintTo(const TCancelWay& way, std::ostream* out)
{
    *out << way.Name;
}

class CancelledPack : public WindowWork, public testing::WithParamInterface<TCancelWay> {
protected:
    // True while the pack is at work: the strip up naming the file, its bar short of the
    // end, and no box shown.
    bool AtWork() const
    {
        const HWND bar = Window.Control(ID_PBPROGRESSO);
        const auto end = static_cast<int>(SendMessageW(bar, PBM_GETRANGE, FALSE, 0));
        const auto position = static_cast<int>(SendMessageW(bar, PBM_GETPOS, 0, 0));
        const std::wstring file = TextOf(Window.Control(ID_LBLARQUIVO));
        return IsWindowVisible(Window.Control(ID_BTNCANCELAR)) && IsWindowVisible(bar) &&
               file.ends_with(L"big.bin") && position < end && !BoxShown();
    }
    bool BoxShown() const { return Window.VisibleBox() != nullptr; }
};

// The source is a 4 GiB - 1 file of zeros (sparse: no disk, nothing to generate): seconds of
// work on any machine, and still within an archive without ZIP64, so that a cancel that did
// not stop the pack would replace the old archive and be seen.
TEST_P(CancelledPack, ShowsTheStripAndLeavesTheOldArchive)
{
    const std::wstring destination = WorkFolder + L"cancel\\old.zip";
    const std::string before = Bytes(destination);
    ASSERT_FALSE(before.empty());
    Window.SetText(ID_MEMO1, WorkFolder + L"big\\big.bin\r\n");
    Window.SetText(ID_EDTDESTINO, destination);
    GetParam().Start(Window);
    ASSERT_TRUE(WaitFor([&] { return AtWork(); })) << "the strip was never seen at work";
    if (GetParam().RealInput) {
        EXPECT_TRUE(Window.WaitForFocus(ID_BTNCANCELAR)) << "\"Cancelar\" does not have the focus at work";
    }
    EXPECT_FALSE(IsWindowEnabled(Window.Control(ID_BTNCOMPACTA)));
    EXPECT_FALSE(IsWindowEnabled(Window.Control(ID_BTNDESCOMPACTA)));
    EXPECT_TRUE(IsWindowEnabled(Window.Control(ID_BTNCANCELAR)));
    if (GetParam().Cancel == CANCEL_WAYS[0].Cancel)
        AskForPicture(L"strip");
    ASSERT_TRUE(AtWork()) << "the pack ended before it was cancelled";
    GetParam().Cancel(Window);
    EXPECT_TRUE(Window.WaitUntilIdle());
    if (GetParam().RealInput) {
        EXPECT_TRUE(Window.WaitForFocus(ID_BTNCOMPACTA)) << "the focus did not return to \"Compactar\"";
    }
    // A message the window's thread answers only once it has done with the end of the work.
    SendMessageW(Window.Window(), WM_NULL, 0, 0);
    EXPECT_FALSE(BoxShown()) << "a cancel is not reported";
    EXPECT_TRUE(Bytes(destination) == before) << "the old archive was changed";
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(WorkFolder + L"cancel"))
        ++files;
    EXPECT_EQ(files, 1u) << "a temporary file was left beside the archive";
}

INSTANTIATE_TEST_SUITE_P(Ways, CancelledPack, testing::ValuesIn(CANCEL_WAYS),
                         [](const testing::TestParamInfo<TCancelWay>& way) { return std::string(way.param.Name); });

// A box or dialog met from the keyboard: the focus put on a button by real keys, the box
// opened and dismissed by real input; then Enter must press that button again.
struct TBoxCase {
    const char* Name;
    bool EmptyMiddleLine; // the list fails; otherwise it packs
    int Button;           // the button that has the focus
    bool OpenWithFolderButton; // a click on the destination's folder button; otherwise Enter
    WORD DismissKey;
    const wchar_t* TextAfterEnter; // the box Enter brings up; none: the same dialog again
};

const TBoxCase BOX_CASES[] = {
    {"ErrorBox", true, ID_BTNCOMPACTA, false, VK_RETURN, L"File name must not be empty."},
    {"SuccessBox", false, ID_BTNCOMPACTA, false, VK_RETURN, L"Arquivos compactados com sucessooooo!!!"},
    {"FileDialog", false, ID_BUTTON1, false, VK_ESCAPE, nullptr},
    {"FolderChooser", false, ID_BTNCOMPACTA, true, VK_ESCAPE, L"Arquivos compactados com sucessooooo!!!"},
};

void PrintTo(const TBoxCase& box, std::ostream* out)
{
    *out << box.Name;
}

class FocusAfterBox : public WindowWork, public testing::WithParamInterface<TBoxCase> {
protected:
    HWND WaitForBoxFor(std::chrono::milliseconds allowed) const
    {
        HWND box = nullptr;
        WaitFor([&] { return (box = Window.VisibleBox()) != nullptr; }, allowed);
        return box;
    }
};

TEST_P(FocusAfterBox, EnterPressesTheButtonThatHadTheFocus)
{
    const TBoxCase& box = GetParam();
    const std::wstring separator = box.EmptyMiddleLine ? L"\r\n\r\n" : L"\r\n";
    Window.SetText(ID_MEMO1, WorkFolder + L"src\\a.txt" + separator + WorkFolder + L"src\\b.bin");
    Window.SetText(ID_EDTDESTINO, WorkFolder + L"keys.zip");
    if (box.Button == ID_BUTTON1) {
        ASSERT_TRUE(Window.ClickInto(ID_MEMO1)) << "the click into the list never gave it the focus";
        PressKey(VK_TAB);
    } else {
        FocusCompactarByKeys(Window);
    }
    ASSERT_TRUE(Window.WaitForFocus(box.Button)) << "the focus never reached the button";
    if (box.OpenWithFolderButton)
        ClickOn(Window.Control(ID_SPEEDBUTTON2));
    else
        PressKey(VK_RETURN);
    const HWND first = WaitForBoxFor(std::chrono::seconds(30));
    ASSERT_NE(first, nullptr) << "no box or dialog came up";
    const std::wstring caption = TextOf(first);
    // Without a window manager the keyboard does not follow a new dialog by itself.
    SetForegroundWindow(first);
    PressKey(box.DismissKey);
    ASSERT_TRUE(WaitFor([first] { return !IsWindow(first) || !IsWindowVisible(first); }, std::chrono::seconds(10)))
        << "the key did not dismiss the box";
    ASSERT_TRUE(Window.WaitUntilIdle());
    PressKey(VK_RETURN);
    const HWND again = WaitForBoxFor(std::chrono::seconds(15));
    ASSERT_NE(again, nullptr) << "Enter pressed nothing after the box";
    if (box.TextAfterEnter != nullptr) {
        EXPECT_EQ(ReadAndDismiss(again).Text, box.TextAfterEnter);
    } else {
        EXPECT_EQ(TextOf(again), caption);
        PostMessageW(again, WM_COMMAND, IDCANCEL, 0);
        WaitFor([again] { return !IsWindow(again); });
    }
    EXPECT_TRUE(Window.WaitUntilIdle());
}

INSTANTIATE_TEST_SUITE_P(Boxes, FocusAfterBox, testing::ValuesIn(BOX_CASES),
                         [](const testing::TestParamInfo<TBoxCase>& box) { return std::string(box.param.Name); });

struct TUnpackedFile {
    const wchar_t* Path;
    std::string Bytes;
    DWORD Attributes; // read-only and hidden
};

// An unpack started from the keyboard, of an update of many small files: while the install
// moves them into place "Cancelar" is greyed and the window itself holds the keyboard (keys
// never go to no window); once the strip goes the focus is back on "Descompactar".
TEST_F(WindowWork, WhileCancelarIsGreyedTheWindowKeepsTheKeyboard)
{
    const std::wstring update = L"D:\\Vordanquelix\\Update\\Balomix.zip";
    const std::wstring saved = WorkFolder + L"Balomix-saved.zip";
    ASSERT_TRUE(CopyFileW(update.c_str(), saved.c_str(), FALSE));
    ASSERT_TRUE(CopyFileW((WorkFolder + L"many.zip").c_str(), update.c_str(), FALSE));
    struct TRestore {
        const std::wstring& Update;
        const std::wstring& Saved;
        ~TRestore() { MoveFileExW(Saved.c_str(), Update.c_str(), MOVEFILE_REPLACE_EXISTING); }
    } restore{update, saved};

    FocusCompactarByKeys(Window);
    PressKey(VK_TAB);
    ASSERT_TRUE(Window.WaitForFocus(ID_BTNDESCOMPACTA));
    PressKey(VK_RETURN);
    const HWND cancel = Window.Control(ID_BTNCANCELAR);
    const HWND command = Window.Control(ID_BTNDESCOMPACTA);
    // At work (the commands disabled) with "Cancelar" up and greyed.
    const auto greyed = [cancel, command] {
        return IsWindowVisible(cancel) && !IsWindowEnabled(cancel) && !IsWindowEnabled(command);
    };
    int greyedSeen = 0, keyboardLost = 0;
    // Watched closely: the moves may take only a moment.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!IsWindowEnabled(command) || IsWindowVisible(cancel)) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the unpack never ended";
        if (greyed()) {
            const HWND focus = Window.Focus();
            if (greyed()) { // "Cancelar" was greyed all the while the focus was read
                ++greyedSeen;
                keyboardLost += focus != Window.Window() ? 1 : 0;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_GT(greyedSeen, 0) << "the install's moves were never seen";
    EXPECT_EQ(keyboardLost, 0) << "the window did not hold the keyboard while \"Cancelar\" was greyed";
    EXPECT_TRUE(Window.WaitForFocus(ID_BTNDESCOMPACTA)) << "the focus did not return to \"Descompactar\"";
    EXPECT_FALSE(Window.VisibleBox() != nullptr) << "the unpack failed";
}

TEST_F(WindowWork, DescompactarUnpacksTheUpdateArchiveWithTimesAndAttributes)
{
    std::string table;
    for (int i = 0; i < 1024; ++i)
        table += static_cast<char>(i % 256);
    const TUnpackedFile expected[] = {
        {L"D:\\Vordanquelix\\leia-me.txt", "leia-me\n", 0},
        {L"D:\\Vordanquelix\\sub\\dados.bin", table, FILE_ATTRIBUTE_READONLY},
        {L"D:\\Vordanquelix\\oculto.txt", "oculto\n", FILE_ATTRIBUTE_HIDDEN},
    };
    Window.Click(ID_BTNDESCOMPACTA);
    ASSERT_TRUE(WaitFor([&] { return GetFileAttributesW(expected[2].Path) != INVALID_FILE_ATTRIBUTES; }));
    EXPECT_TRUE(Window.WaitUntilIdle());
    for (const TUnpackedFile& file : expected) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(&file - expected));
        EXPECT_EQ(Bytes(file.Path), file.Bytes);
        const DWORD attributes = GetFileAttributesW(file.Path);
        EXPECT_EQ(attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN), file.Attributes);
        WIN32_FILE_ATTRIBUTE_DATA data{};
        ASSERT_TRUE(GetFileAttributesExW(file.Path, GetFileExInfoStandard, &data));
        SYSTEMTIME utc{}, local{};
        FileTimeToSystemTime(&data.ftLastWriteTime, &utc);
        SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local);
        EXPECT_EQ(local.wYear, 2019);
        EXPECT_EQ(local.wMonth, 6);
        EXPECT_EQ(local.wDay, 1);
        EXPECT_EQ(local.wHour, 12);
        EXPECT_EQ(local.wMinute, 34);
        EXPECT_EQ(local.wSecond, 56);
    }
}

// The window at the DPI the test command set in the prefix (WINDOW_TEST_DPI; 96 unless
// set): the window and every control scaled from their designed places, labels widened as
// far as their captions measure in the labels' own fonts, and every caption of a label or
// button whole inside its control.
class WindowAtDpi : public WindowWork {
protected:
    static UINT ExpectedDpi()
    {
        const char* dpi = std::getenv("WINDOW_TEST_DPI");
        return dpi != nullptr ? static_cast<UINT>(std::atoi(dpi)) : 96;
    }
    int Scaled(int length) const { return MulDiv(length, static_cast<int>(Dpi), 96); }
    int CaptionWidth(int id) const
    {
        return static_cast<int>(SendMessageW(Window.Window(), RegisterWindowMessageW(CAPTION_WIDTH_QUERY_MESSAGE),
                                             reinterpret_cast<WPARAM>(Window.Control(id)), 0));
    }

    const UINT Dpi = ExpectedDpi();
};

TEST_F(WindowAtDpi, ControlsScaleAndEveryCaptionFitsItsControl)
{
    RECT client;
    GetClientRect(Window.Window(), &client);
    ASSERT_EQ(client.right, Scaled(655)) << "the window is not laid out for " << Dpi << " DPI";
    ASSERT_EQ(client.bottom, Scaled(398));
    for (const TDesignedControl& designed : DESIGNED_CONTROLS) {
        SCOPED_TRACE(testing::Message() << std::string(designed.Name, designed.Name + wcslen(designed.Name)) << " at "
                                        << Dpi << " DPI");
        const RECT bounds = Window.Bounds(designed.Id);
        const int width = bounds.right - bounds.left;
        EXPECT_EQ(bounds.left, Scaled(designed.Bounds.left));
        EXPECT_EQ(bounds.top, Scaled(designed.Bounds.top));
        EXPECT_EQ(bounds.bottom - bounds.top, Scaled(designed.Bounds.bottom));
        if (IsCaptionFittingLabel(designed.Id)) {
            const int caption = CaptionWidth(designed.Id);
            EXPECT_GT(caption, 0);
            EXPECT_EQ(width, std::max(Scaled(designed.Bounds.right), caption)) << "caption " << caption << " px";
        } else {
            EXPECT_EQ(width, Scaled(designed.Bounds.right));
            // A button's caption within its face, clear of the frame on both sides.
            if (ClassOf(Window.Control(designed.Id)) == L"Button" && designed.Text[0] != L'\0') {
                EXPECT_LE(CaptionWidth(designed.Id) + 2 * Scaled(4), width);
            }
        }
    }
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // Places read in the program's own pixels, at any DPI: no scaling for this process.
    using TSetDpiAwareness = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT);
    if (const auto setDpiAwareness = reinterpret_cast<TSetDpiAwareness>(reinterpret_cast<void*>(
            GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetProcessDpiAwarenessContext"))))
        setDpiAwareness(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    if (argc < 3) {
        fwprintf(stderr, L"usage: win32_window_test COMPACTADOR.EXE WORK-FOLDER [gtest options]\n");
        return 2;
    }
    ProgramPath = argv[1];
    WorkFolder = argv[2];
    if (WorkFolder.back() != L'\\')
        WorkFolder += L'\\';
    return RUN_ALL_TESTS();
}
