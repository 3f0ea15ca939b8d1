/*
 * Shows the main window, passes the operator's actions to the behaviour object and carries out
 * what that object asks of the window. The constructor builds the window, its controls and their
 * layout; until a behaviour is attached, and after it is detached, clicks and drops do nothing.
 * Input comes in through the message loop, the window procedure and the drop subclass. Functions
 * from other threads go through a queue guarded by FPostedLock and run on the window's thread.
 * FFocusOnActivate and FFocusBeforeBusy remember the focus across activation changes and running
 * work.
 */
#include "app/win32/win32_view.h"

#include "app/application_title.h"
#include "app/principal.h"
#include "app/win32/control_ids.h"
#include "app/win32/file_dialog.h"
#include "app/win32/folder_dialog.h"
#include "app/win32/image_button.h"
#include "app/win32/label_fit.h"
#include "app/win32/panel.h"
#include "app/win32/resource_ids.h"
#include "app/win32/window_layout.h"
#include "commands/archive_commands.h"
#include "platform/win32/wide_text.h"

#include <commctrl.h>
#include <shellapi.h>

namespace app::win32 {

namespace {

using platform::win32::ToUtf8;
using platform::win32::ToWide;

// Says that FPosted may have something to run; the functions stay in that queue and do not travel
// with the message.
constexpr UINT WM_DELIVER_POSTED = WM_APP + 1;
constexpr UINT_PTR STRIP_HIDE_TIMER = 1;
// The bar counts in thousandths of the job, so that jobs beyond the range of an int fit.
constexpr int BAR_STEPS = 1000;
constexpr UINT_PTR DROP_SUBCLASS = 2;

// The DPI of the monitor the window is on (per-monitor aware), or of the screen where the
// system has no per-window DPI.
UINT WindowDpi(HWND window)
{
    using TGetDpiForWindow = UINT(WINAPI*)(HWND);
    // Looked up at run time, once, because linking to it directly would keep the program from
    // starting on systems whose user32.dll lacks it.
    static const auto getDpiForWindow = reinterpret_cast<TGetDpiForWindow>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    if (getDpiForWindow != nullptr && window != nullptr)
        return getDpiForWindow(window);
    const HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return static_cast<UINT>(dpi);
}

std::wstring WindowText(HWND window)
{
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

// The list's text with the edit control's line breaks.
std::wstring WithControlLineBreaks(const std::string& text)
{
    std::wstring converted;
    for (const wchar_t character : ToWide(text)) {
        // Expects bare line feeds: "a\nb" becomes "a\r\nb", whereas a text that already had "\r\n"
        // would get a second carriage return.
        if (character == L'\n')
            converted += L'\r';
        converted += character;
    }
    return converted;
}

bool IsPushButton(HWND window)
{
    wchar_t className[16] = {};
    GetClassNameW(window, className, static_cast<int>(std::size(className)));
    if (lstrcmpiW(className, L"Button") != 0)
        return false;
    // Check boxes, radio buttons and group boxes share the class "Button"; the type bits of the
    // style tell push buttons from them.
    const auto type = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)) & BS_TYPEMASK;
    return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
}

void RegisterMainWindowClass(HINSTANCE instance)
{
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = TWin32View::WindowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDI_COMPACTADOR), IMAGE_ICON,
                                                      GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0));
    windowClass.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDI_COMPACTADOR), IMAGE_ICON,
                                                        GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    windowClass.lpszClassName = MAIN_WINDOW_CLASS;
    RegisterClassExW(&windowClass);
}

} // namespace

TWin32View::TWin32View(HINSTANCE instance) : FInstance(instance)
{
    const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS |
                                                                          ICC_TREEVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    // Both window classes must be registered before the first window of either is created.
    RegisterMainWindowClass(instance);
    RegisterPanelClass(instance);
    FFontQuery = RegisterWindowMessageW(FONT_QUERY_MESSAGE);
    FIconQuery = RegisterWindowMessageW(ICON_QUERY_MESSAGE);
    FFolderImage = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDI_FOLDER), IMAGE_ICON,
                                                 window_design::IMAGE_SIZE, window_design::IMAGE_SIZE, 0));

    // The first place is the system's; the size is set for the monitor's DPI once the
    // window exists.
    FWindow = CreateWindowExW(WS_EX_CONTROLPARENT | WS_EX_APPWINDOW, MAIN_WINDOW_CLASS, WindowCaption().c_str(),
                              WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                              CW_USEDEFAULT, nullptr, nullptr, instance, this);
    if (FWindow == nullptr)
        throw std::runtime_error("The window could not be created");
    {
        // PostToWindowThread reads FPostTarget on other threads, so it is written under the same
        // lock.
        const std::lock_guard<std::mutex> lock(FPostedLock);
        FPostTarget = FWindow;
    }
    // The program's icon on the caption and the task-bar button.
    SendMessageW(FWindow, WM_SETICON, ICON_BIG, GetClassLongPtrW(FWindow, GCLP_HICON));
    SendMessageW(FWindow, WM_SETICON, ICON_SMALL, GetClassLongPtrW(FWindow, GCLP_HICONSM));
    // The controls are created without a size; LayOut below places them once the DPI is known.
    CreateControls();

    FDpi = WindowDpi(FWindow);
    // The designed size is that of the client area, so the frame and caption are added around it
    // after scaling.
    RECT frame{0, 0, Scaled(DESIGNED_CLIENT.cx, FDpi), Scaled(DESIGNED_CLIENT.cy, FDpi)};
    AdjustWindowRectEx(&frame, WS_OVERLAPPEDWINDOW, FALSE, WS_EX_CONTROLPARENT | WS_EX_APPWINDOW);
    SetWindowPos(FWindow, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    LayOut(FDpi);
    SetFocus(Control(ID_EDTDESTINO));
    // Remembered as well, so that activating the window gives the focus to the destination box.
    FFocusOnActivate = Control(ID_EDTDESTINO);
}

TWin32View::~TWin32View()
{
    // FWindow is already null when the operator has closed the window, so it is not destroyed
    // twice.
    if (FWindow != nullptr && IsWindow(FWindow))
        DestroyWindow(FWindow);
    // Comes after the window is destroyed, because the two image buttons show this icon until
    // then.
    if (FFolderImage != nullptr)
        DestroyIcon(FFolderImage);
}

void TWin32View::CreateControls()
{
    FPanel = CreateWindowExW(WS_EX_CONTROLPARENT, PANEL_CLASS, L"Panel1", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0,
                             0, 0, 0, FWindow, reinterpret_cast<HMENU>(static_cast<INT_PTR>(ID_PANEL1)), FInstance, nullptr);
    for (const TControlDesign& design : ControlDesigns()) {
        const HWND control =
            CreateWindowExW(design.ExStyle, design.ClassName, design.Caption.c_str(), design.Style, 0, 0, 0, 0, FPanel,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(design.Id)), FInstance, nullptr);
        if (control == nullptr)
            throw std::runtime_error("The window's controls could not be created");
    }
    for (const int id : {ID_SPEEDBUTTON1, ID_SPEEDBUTTON2}) {
        SendMessageW(Control(id), BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(FFolderImage));
        MakeFocusless(Control(id));
    }
    // A limit of 0 raises the edit control's limit to its maximum, so long lists are not cut off
    // at the default size.
    SendMessageW(Control(ID_MEMO1), EM_SETLIMITTEXT, 0, 0);
    SendMessageW(Control(ID_EDTDESTINO), EM_SETLIMITTEXT, 0, 0);
    SendMessageW(Control(ID_PBPROGRESSO), PBM_SETRANGE32, 0, BAR_STEPS);
    for (const int id : {ID_MEMO1, ID_EDTDESTINO}) {
        DragAcceptFiles(Control(id), TRUE);
        // The subclass keeps a plain pointer to this view, which therefore has to outlive the
        // controls; the destructor destroys the window for that reason.
        SetWindowSubclass(Control(id), DropProc, DROP_SUBCLASS, reinterpret_cast<DWORD_PTR>(this));
    }
}

// Scales the whole design for one DPI. It runs at construction and again whenever the window moves
// to a monitor with another DPI.
void TWin32View::LayOut(UINT dpi)
{
    FDpi = dpi;
    LOGFONTW face{};
    face.lfHeight = Scaled(FONT_HEIGHT, dpi);
    face.lfWeight = FW_NORMAL;
    face.lfCharSet = DEFAULT_CHARSET;
    face.lfQuality = DEFAULT_QUALITY;
    lstrcpynW(face.lfFaceName, FontFace().c_str(), LF_FACESIZE);
    // The new font stays local while the panel and every designed control are switched to it;
    // FFont holds the old one until then, so no control draws with a deleted font.
    TFont font(CreateFontIndirectW(&face));

    RECT client;
    GetClientRect(FWindow, &client);
    MoveWindow(FPanel, 0, 0, client.right, client.bottom, TRUE);
    SendMessageW(FPanel, WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), TRUE);
    for (const TControlDesign& design : ControlDesigns()) {
        const HWND control = Control(design.Id);
        MoveWindow(control, Scaled(design.Bounds.left, dpi), Scaled(design.Bounds.top, dpi),
                   Scaled(design.Bounds.right - design.Bounds.left, dpi),
                   Scaled(design.Bounds.bottom - design.Bounds.top, dpi), TRUE);
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), TRUE);
    }
    // Has to follow the loop, which sets the fonts to measure with and would reset the widened
    // labels to their designed width.
    FitLabelsToCaptions(FPanel, dpi);
    FFont = std::move(font); // the old font is released once no control uses it
}

HWND TWin32View::Control(int id) const
{
    return GetDlgItem(FPanel, id);
}

// Boxes and questions sit over whichever of the window's modal windows is up.
HWND TWin32View::BoxOwner() const
{
    return GetLastActivePopup(FWindow);
}

void TWin32View::Show(int showCommand)
{
    ShowWindow(FWindow, showCommand);
    UpdateWindow(FWindow);
}

int TWin32View::RunMessageLoop()
{
    MSG message;
    // GetMessageW returns 0 for WM_QUIT and -1 on an error, so the loop must test for a positive
    // result.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        // HandleKey goes first, because IsDialogMessageW would otherwise give Enter and Escape its
        // own dialog meaning.
        if (HandleKey(message) || IsDialogMessageW(FWindow, &message))
            continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}

bool TWin32View::HandleKey(const MSG& message)
{
    // Keys meant for windows other than this one and its children are left alone.
    if (message.message != WM_KEYDOWN || (message.hwnd != FWindow && !IsChild(FWindow, message.hwnd)))
        return false;
    if (message.wParam == VK_ESCAPE) {
        if (FBehaviour != nullptr)
            FBehaviour->btnCancelarClick();
        return true;
    }
    if (message.wParam == VK_RETURN && IsPushButton(message.hwnd)) {
        // A held Enter that started work must not press "Cancelar", which takes the focus.
        const bool repeated = (HIWORD(message.lParam) & KF_REPEAT) != 0;
        if (!repeated && IsWindowEnabled(message.hwnd))
            SendMessageW(message.hwnd, BM_CLICK, 0, 0);
        // Enter counts as handled even when it is ignored, or IsDialogMessageW would act on the
        // same key press.
        return true;
    }
    return false;
}

// Setting the focus while another window is active could pull the operator back here, so the wish
// is kept and WM_ACTIVATE fulfils it later.
void TWin32View::FocusControl(HWND control)
{
    if (GetActiveWindow() == FWindow)
        SetFocus(control);
    else
        FFocusOnActivate = control;
}

// The counterpart of FocusControl: while the window is inactive, the answer is the control that
// will get the focus on its return.
HWND TWin32View::CurrentFocus() const
{
    return GetActiveWindow() == FWindow ? GetFocus() : FFocusOnActivate;
}

void TWin32View::ReturnFocusAfterWork()
{
    const HWND before = FFocusBeforeBusy;
    // Cleared at once, so that of the two callers, SetBusy and HideProgress, the later one finds
    // nothing left to do.
    FFocusBeforeBusy = nullptr;
    if (before == nullptr || !IsWindow(before) || !IsWindowEnabled(before))
        return;
    const HWND focus = CurrentFocus();
    // If the operator has meanwhile gone to another usable control of the panel, the focus stays
    // there. "Cancelar" does not count, since BeginProgress put the focus on it.
    const bool moved = focus != nullptr && focus != Control(ID_BTNCANCELAR) && IsChild(FPanel, focus) &&
                       IsWindowEnabled(focus) && IsWindowVisible(focus);
    if (!moved)
        FocusControl(before);
}

LRESULT CALLBACK TWin32View::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto* view = static_cast<TWin32View*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        // Set here because messages reach HandleMessage, which uses FWindow, before
        // CreateWindowExW has returned.
        view->FWindow = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(view));
    }
    auto* view = reinterpret_cast<TWin32View*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // Messages sent before WM_NCCREATE, or after WM_NCDESTROY has cleared the pointer, get the
    // default handling.
    if (view == nullptr)
        return DefWindowProcW(window, message, wParam, lParam);
    return view->HandleMessage(message, wParam, lParam);
}

LRESULT TWin32View::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Registered messages get their numbers at run time and so cannot be case labels; the test for
    // 0 keeps a failed registration from matching WM_NULL.
    if (message == FFontQuery && FFontQuery != 0)
        return DescribeFont(reinterpret_cast<HWND>(wParam));
    if (message == FIconQuery && FIconQuery != 0)
        return DescribeIcons();
    if (LRESULT width = 0; AnswerCaptionWidthQuery(FPanel, message, wParam, width))
        return width;
    switch (message) {
    case WM_SIZE:
        // The panel does not exist yet while the window itself is being created.
        if (FPanel != nullptr)
            MoveWindow(FPanel, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
        return 0;
    case WM_DPICHANGED: {
        // The system proposes a rectangle for the new DPI. It is applied before LayOut, which
        // reads the resulting client area to size the panel.
        const auto* suggested = reinterpret_cast<const RECT*>(lParam);
        SetWindowPos(FWindow, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        LayOut(HIWORD(wParam));
        return 0;
    }
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED)
            Clicked(LOWORD(wParam));
        return 0;
    case WM_ACTIVATE:
        // The system gives an activated window the focus itself, never one of its controls:
        // the control that had it when the window was left (for a box or a dialog) gets it back.
        if (LOWORD(wParam) == WA_INACTIVE) {
            const HWND focus = GetFocus();
            if (focus == FWindow || (focus != nullptr && IsChild(FWindow, focus)))
                FFocusOnActivate = focus;
        } else if (HIWORD(wParam) == 0 && FFocusOnActivate != nullptr && IsWindow(FFocusOnActivate) &&
                   IsWindowVisible(FFocusOnActivate) && IsWindowEnabled(FFocusOnActivate)) {
            SetFocus(FFocusOnActivate);
            // The default handling is skipped because it would move the focus to the window
            // itself.
            return 0;
        }
        break;
    case WM_NEXTDLGCTL: {
        // A multi-line edit asks for the next control when Tab is pressed in it.
        const HWND next = LOWORD(lParam) != 0 ? reinterpret_cast<HWND>(wParam)
                                              : GetNextDlgTabItem(FWindow, GetFocus(), wParam != 0);
        if (next != nullptr)
            SetFocus(next);
        return 0;
    }
    case WM_SETCURSOR:
        // Child windows offer this message to their parents first, so returning TRUE shows the
        // working cursor over the controls too.
        if (FBusy) {
            SetCursor(LoadCursorW(nullptr, IDC_APPSTARTING));
            return TRUE;
        }
        break;
    case WM_TIMER:
        if (wParam == STRIP_HIDE_TIMER) {
            // Window timers repeat until they are stopped, and this one should fire once.
            KillTimer(FWindow, STRIP_HIDE_TIMER);
            HideProgress();
        }
        return 0;
    case WM_DELIVER_POSTED:
        DeliverPosted();
        return 0;
    case WM_CLOSE:
        // The behaviour may refuse, for instance while work is running, and the window then stays
        // open.
        if (FBehaviour == nullptr || FBehaviour->CloseQuery())
            DestroyWindow(FWindow);
        return 0;
    case WM_DESTROY:
        // Ends RunMessageLoop, with 0 as the exit code.
        PostQuitMessage(0);
        return 0;
    case WM_NCDESTROY: {
        // The lock makes a thread in PostToWindowThread see either a window it can still post to
        // or none at all.
        const std::lock_guard<std::mutex> lock(FPostedLock);
        FPostTarget = nullptr;
        FPosted.clear(); // what is still queued is dropped, unrun
        SetWindowLongPtrW(FWindow, GWLP_USERDATA, 0);
        FWindow = nullptr;
        break;
    }
    default:
        break;
    }
    return DefWindowProcW(FWindow, message, wParam, lParam);
}

void TWin32View::Clicked(int id)
{
    if (FBehaviour == nullptr)
        return;
    switch (id) {
    case ID_BUTTON1:
        FBehaviour->Button1Click();
        break;
    case ID_SPEEDBUTTON1:
        FBehaviour->SpeedButton1Click();
        break;
    case ID_SPEEDBUTTON2:
        FBehaviour->SpeedButton2Click();
        break;
    case ID_BTNCOMPACTA:
        FBehaviour->btnCompactaClick();
        break;
    case ID_BTNDESCOMPACTA:
        FBehaviour->btnDescompactaClick();
        break;
    case ID_BTNCANCELAR:
        FBehaviour->btnCancelarClick();
        break;
    default:
        break; // "Upload" has no action
    }
}

// Serves both the list and the destination box; the control that received the drop is passed on,
// and Dropped tells them apart by it.
LRESULT CALLBACK TWin32View::DropProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                      DWORD_PTR view)
{
    if (message == WM_DROPFILES) {
        reinterpret_cast<TWin32View*>(view)->Dropped(control, reinterpret_cast<HDROP>(wParam));
        return 0;
    }
    if (message == WM_NCDESTROY)
        RemoveWindowSubclass(control, DropProc, DROP_SUBCLASS);
    return DefSubclassProc(control, message, wParam, lParam);
}

void TWin32View::Dropped(HWND control, HDROP drop)
{
    std::vector<std::string> paths;
    // The index 0xFFFFFFFF asks for the number of dropped files instead of a name.
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        // The length reported leaves out the null, so one more place is reserved and then trimmed
        // away again.
        std::wstring path(DragQueryFileW(drop, i, nullptr, 0) + 1, L'\0');
        path.resize(DragQueryFileW(drop, i, path.data(), static_cast<UINT>(path.size())));
        paths.push_back(ToUtf8(path));
    }
    // The drop handle is released once the paths are copied and before the behaviour runs, so its
    // release does not depend on what the behaviour does.
    DragFinish(drop);
    if (FBehaviour == nullptr || paths.empty())
        return;
    if (control == Control(ID_MEMO1))
        FBehaviour->DropOnList(paths);
    else
        FBehaviour->DropOnDestination(paths);
}

LRESULT TWin32View::DescribeFont(HWND control) const
{
    if (control != FPanel && !IsChild(FPanel, control))
        return 0;
    LOGFONTW face{};
    const auto font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
    if (font == nullptr || GetObjectW(font, sizeof(face), &face) == 0)
        return 0;
    const ATOM atom = GlobalAddAtomW(face.lfFaceName);
    // A height of -11 travels as 0xFFF5 in the high word, so the receiver has to read that word as
    // signed.
    return MAKELRESULT(atom, static_cast<WORD>(static_cast<short>(face.lfHeight)));
}

LRESULT TWin32View::DescribeIcons() const
{
    const bool bigIcon = SendMessageW(FWindow, WM_GETICON, ICON_BIG, 0) != 0;
    const bool smallIcon = SendMessageW(FWindow, WM_GETICON, ICON_SMALL, 0) != 0;
    return (bigIcon ? 1 : 0) | (smallIcon ? 2 : 0);
}

std::optional<std::vector<std::string>> TWin32View::PickFiles()
{
    return win32::PickFiles(FWindow);
}

std::optional<std::string> TWin32View::PickFolder(const std::string& startFolder, const TAcceptFolder& acceptFolder)
{
    return win32::PickFolder(FWindow, startFolder, acceptFolder);
}

// The folder chooser's acceptance may ask a question while that dialog is still open; BoxOwner
// then returns the dialog, so the question blocks it and appears above it.
bool TWin32View::AskYesNo(const std::string& question)
{
    return MessageBoxW(BoxOwner(), ToWide(question).c_str(), QuestionCaption().c_str(), MB_YESNO | MB_ICONQUESTION) ==
           IDYES;
}

void TWin32View::ShowMessage(const std::string& text)
{
    MessageBoxW(FWindow, ToWide(text).c_str(), ToWide(ApplicationTitle()).c_str(), MB_OK);
}

void TWin32View::ShowError(const std::string& text)
{
    MessageBoxW(FWindow, ToWide(text).c_str(), ToWide(ApplicationTitle()).c_str(), MB_OK | MB_ICONERROR);
}

std::vector<std::string> TWin32View::ListLines()
{
    return commands::SplitSourceLines(ToUtf8(WindowText(Control(ID_MEMO1))));
}

bool TWin32View::ListEndsWithLineBreak()
{
    const std::wstring text = WindowText(Control(ID_MEMO1));
    // An empty list counts as ended, since there is no last line that new text could run into.
    return text.empty() || text.back() == L'\n' || text.back() == L'\r';
}

void TWin32View::AppendToList(const std::string& text)
{
    const HWND memo = Control(ID_MEMO1);
    const int end = GetWindowTextLengthW(memo);
    // An empty selection at the end makes the replacement an insertion there, leaving the existing
    // text untouched.
    SendMessageW(memo, EM_SETSEL, end, end);
    SendMessageW(memo, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(WithControlLineBreaks(text).c_str()));
    SendMessageW(memo, EM_SCROLLCARET, 0, 0);
}

std::string TWin32View::Destination()
{
    return ToUtf8(WindowText(Control(ID_EDTDESTINO)));
}

void TWin32View::SetDestination(const std::string& text)
{
    SetWindowTextW(Control(ID_EDTDESTINO), ToWide(text).c_str());
}

void TWin32View::SetBusy(bool busy)
{
    // Only the change from idle to busy records the focus; a repeated call must not overwrite it
    // with the place where the focus was put for the work.
    if (busy && !FBusy) {
        const HWND focus = CurrentFocus();
        FFocusBeforeBusy = focus != nullptr && IsChild(FPanel, focus) ? focus : nullptr;
        // A disabled control loses the focus and keys would then reach no control: the
        // window holds them until "Cancelar" shows.
        if (focus == Control(ID_BTNCOMPACTA) || focus == Control(ID_BTNDESCOMPACTA))
            FocusControl(FWindow);
    }
    // Set before the cursor is nudged below, because WM_SETCURSOR picks the cursor by this flag.
    FBusy = busy;
    EnableWindow(Control(ID_BTNCOMPACTA), !busy);
    EnableWindow(Control(ID_BTNDESCOMPACTA), !busy);
    // While the strip still shows, returning the focus is left to HideProgress. Whichever of the
    // two comes last does it.
    if (!busy && !IsWindowVisible(Control(ID_BTNCANCELAR)))
        ReturnFocusAfterWork();
    POINT pointer;
    GetCursorPos(&pointer);
    SetCursorPos(pointer.x, pointer.y); // the cursor changes without waiting for the mouse to move
}

void TWin32View::BeginProgress()
{
    // A timer left over from the previous job would hide the strip in the middle of this one.
    KillTimer(FWindow, STRIP_HIDE_TIMER);
    SendMessageW(Control(ID_PBPROGRESSO), PBM_SETPOS, 0, 0);
    SetWindowTextW(Control(ID_LBLARQUIVO), L"");
    // "Cancelar" may still be disabled from an earlier job, and it must be enabled and visible
    // before it can take the focus.
    EnableWindow(Control(ID_BTNCANCELAR), TRUE);
    for (const int id : {ID_PBPROGRESSO, ID_BTNCANCELAR, ID_LBLARQUIVO})
        ShowWindow(Control(id), SW_SHOWNA);
    // Enter, Space and Escape all cancel while work runs.
    FocusControl(Control(ID_BTNCANCELAR));
}

void TWin32View::ShowProgress(std::int64_t done, std::int64_t total, const std::string& fileName)
{
    // With an unknown or zero total the bar keeps its place. Multiplying first keeps the fraction:
    // 1,500,000 of 6,000,000 gives 250 of the 1000 steps, while dividing first would give 0.
    if (total > 0)
        SendMessageW(Control(ID_PBPROGRESSO), PBM_SETPOS, static_cast<WPARAM>(done * BAR_STEPS / total), 0);
    SetWindowTextW(Control(ID_LBLARQUIVO), ToWide(fileName).c_str());
}

void TWin32View::ShowFinished()
{
    // Fills the bar whatever the last reported progress was, then leaves the strip visible until
    // the timer hides it.
    SendMessageW(Control(ID_PBPROGRESSO), PBM_SETPOS, BAR_STEPS, 0);
    SetTimer(FWindow, STRIP_HIDE_TIMER, window_design::FINISHED_STRIP_MS, nullptr);
}

void TWin32View::HideProgress()
{
    KillTimer(FWindow, STRIP_HIDE_TIMER);
    // If work is still marked as running, SetBusy(false) returns the focus later, as it then finds
    // "Cancelar" hidden.
    if (!FBusy)
        ReturnFocusAfterWork(); // before "Cancelar", which may hold it, is hidden
    for (const int id : {ID_PBPROGRESSO, ID_BTNCANCELAR, ID_LBLARQUIVO})
        ShowWindow(Control(id), SW_HIDE);
}

void TWin32View::SetCancelEnabled(bool enabled)
{
    const HWND cancel = Control(ID_BTNCANCELAR);
    // A greyed "Cancelar" cannot hold the focus: the window keeps the keyboard meanwhile.
    if (!enabled && CurrentFocus() == cancel)
        FocusControl(FWindow);
    EnableWindow(cancel, enabled);
    // "Cancelar" takes the focus back only from the window itself, so a control the operator has
    // moved to keeps it.
    if (enabled && IsWindowVisible(cancel) && CurrentFocus() == FWindow)
        FocusControl(cancel);
}

// May be called from any thread. The lock is held while posting, so WM_NCDESTROY cannot clear the
// target in between, and PostMessageW does not wait for the window. Without a window the function
// is queued but no message is sent.
void TWin32View::PostToWindowThread(std::function<void()> function)
{
    const std::lock_guard<std::mutex> lock(FPostedLock);
    FPosted.push_back(std::move(function));
    if (FPostTarget != nullptr)
        PostMessageW(FPostTarget, WM_DELIVER_POSTED, 0, 0);
}

// Runs the queued functions in the order they were posted. One message may empty the whole queue,
// and later messages then find nothing to do.
void TWin32View::DeliverPosted()
{
    for (;;) {
        std::function<void()> function;
        {
            const std::lock_guard<std::mutex> lock(FPostedLock);
            if (FPosted.empty())
                return;
            // Taken out of the queue before it runs, so a function that opens a message box, whose
            // own loop can deliver further messages, is not run twice.
            function = std::move(FPosted.front());
            FPosted.pop_front();
        }
        // Called outside the lock: a function that posts another one would otherwise block on a
        // mutex its own thread holds.
        function();
    }
}

void TWin32View::CloseWindow()
{
    // Posted, not sent, so the caller finishes first; the request then goes through WM_CLOSE and
    // asks CloseQuery just as the operator's own closing does.
    PostMessageW(FWindow, WM_CLOSE, 0, 0);
}

} // namespace app::win32
