// A case's fixture: the patches it shows, the probe and its chooser,
// started on demand and stopped on every way out of the case.
#include "scene.h"

#include "chooser.h"
#include "resource.h"

Scene::~Scene()
{
    // A chooser left open would keep the probe from ending by itself.
    if (chooser_ && IsWindow(chooser_))
        DismissChooser(IDCANCEL);
    probe_.reset();
    // Patch has no destructor of its own, so its window is destroyed here.
    for (auto &patch : patches_)
        DestroyWindow(patch->hwnd);
}

Patch &Scene::ShowPatch(COLORREF cr, const Here &where)
{
    // Slots are 80 pixels apart and patches 60 wide: the first spans x 20 to 80, the second 100 to
    // 160. A slot is not reused.
    return ShowPatchAt(20 + 80 * nextSlot_++, 20, 60, cr, where);
}

Patch &Scene::ShowPatchAt(int x, int y, int size, COLORREF cr, const Here &where)
{
    auto patch = std::make_unique<Patch>();
    patch->hwnd = CreateShownWindow(PaintPatch, RECT{x, y, x + size, y + size}, static_cast<LONG_PTR>(cr));
    patch->cr = cr;
    // Must come before PatchShown, which looks at Centre(), worked out from rc.
    GetWindowRect(patch->hwnd, &patch->rc);
    if (!PatchShown(*patch))
        FailAt(where, "the %s patch never showed", Hex(cr).c_str());
    // The vector holds pointers, so the Patch references handed out stay valid as it grows.
    patches_.push_back(std::move(patch));
    return *patches_.back();
}

RunningProbe &Scene::Launch(const Here &where)
{
    // Stored before it is started, so that if StartDialogProcess aborts the case, ~Scene still
    // ends the process.
    probe_ = std::make_unique<RunningProbe>();
    StartDialogProcess(*probe_, ProbeExe(), "Pigmento 2", where);
    return *probe_;
}

void Scene::MoveProbe(POINT pt, const Here &where)
{
    HWND hwnd = probe_->hwnd;
    SetWindowPos(hwnd, nullptr, pt.x, pt.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Declared outside the lambda so that the message can give the last place seen.
    RECT rc{};
    if (!WaitFor([&] { return GetWindowRect(hwnd, &rc) && rc.left == pt.x && rc.top == pt.y; }, 5000))
        AbortAt(where, "the probe stayed at %ld,%ld, want %ld,%ld", rc.left, rc.top, pt.x, pt.y);
    if (!WaitFor([&] { return ScreenPixel(probe_->FacePoint()) == GetSysColor(COLOR_BTNFACE); }, 5000))
        FailAt(where, "the moved probe's face never showed in the button-face colour");
}

HWND Scene::OpenChooser(const Here &where)
{
    probe_->Click(IDC_SELECT);
    return AwaitChooser("Select", where);
}

HWND Scene::AwaitChooser(const char *how, const Here &where)
{
    HWND hwnd = nullptr;
    if (!WaitFor([&] { return (hwnd = FindChooser(*probe_)) != nullptr; }, 10000))
        AbortAt(where, "%s opened no colour chooser", how);
    // From here on ~Scene cancels the chooser if the case ends early.
    chooser_ = hwnd;
    // Let it finish setting itself up before it is read or driven.
    WaitFor([&] { return IsWindowVisible(GetDlgItem(hwnd, IDOK)) != FALSE; }, 3000);
    return hwnd;
}

void Scene::CloseChooser(int button, const Here &where)
{
    HWND chooser = chooser_;
    // Forgotten before the press, so that ~Scene does not press a button in it again.
    chooser_ = nullptr;
    PressChooserButton(chooser, button);
    // A modal dialog disables its owner while open, so the probe can be used again only once its
    // window is enabled too.
    if (!WaitFor([&] { return !IsWindow(chooser) && IsWindowEnabled(probe_->hwnd); }, 10000))
        FailAt(where, "the chooser did not close");
}

void Scene::DismissChooser(int button)
{
    PressChooserButton(chooser_, button);
    chooser_ = nullptr;
}

void Scene::PointAt(POINT pt, const Here &where)
{
    if (!MovePointer(pt))
        AbortAt(where, "the pointer would not stay at %ld,%ld", pt.x, pt.y);
}

void Scene::PointAt(const Patch &patch, const Here &where)
{
    PointAt(patch.Centre(), where);
}

void Scene::ExpectFollows(const Patch &patch, const char *what, const Here &where)
{
    PointAt(patch, where);
    ExpectReadout(*probe_, patch.cr, what, where);
}

void Scene::ExpectReadoutAt(POINT pt, COLORREF cr, const char *what, const Here &where)
{
    const std::string want = Hex(cr);
    // Only gives the readout time to settle: the result is dropped because ExpectReadout below
    // checks and reports. PointAt can end the case from inside this wait.
    WaitFor([&] {
        POINT now;
        if (GetCursorPos(&now) && (now.x != pt.x || now.y != pt.y))
            PointAt(pt, where);
        return probe_->Text(IDC_HEX) == want;
    }, 5000);
    ExpectReadout(*probe_, cr, what, where);
}
