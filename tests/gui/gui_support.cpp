#include "gui_support.h"

#ifndef _WIN32
#include <stdlib.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <QAbstractButton>
#include <QApplication>
#include <QScreen>
#include <QWindow>

#include "platform/dialogs.h"
#include "platform/paths.h"
#include "temp_dir.h"

namespace kelvane::testing {

#ifdef _WIN32
// QtTest hands its log to the debugger unless stderr looks like a console's;
// under wine, whose programs run without one, the log would be lost.
[[maybe_unused]] const bool kLogToTheStreams = qputenv("QT_FORCE_STDERR_LOGGING", "1");
#endif

void WriteFile(const std::string& path, std::string_view bytes)
{
    std::ofstream out(platform::NativePath(path), std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

#ifdef _WIN32

WorkFolder::WorkFolder() : previous_(platform::CurrentFolder())
{
    path_ = platform::PathBytes(NewScratchFolder("kelvane-gui-"));
    std::filesystem::current_path(platform::NativePath(path_));
}

WorkFolder::~WorkFolder()
{
    std::error_code ignored;
    std::filesystem::current_path(platform::NativePath(previous_), ignored);
    RemoveTree(VerbatimPath(platform::NativePath(path_)));
}

#else

WorkFolder::WorkFolder() : previous_(std::filesystem::current_path().string())
{
    // mkdtemp writes the real name over the six X's in place, so this string holds the folder's
    // path afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "kelvane-gui-XXXXXX").string();
    if (!::mkdtemp(pattern.data()) || ::chdir(pattern.c_str()) != 0)
        throw std::runtime_error("cannot make a work folder");
    path_ = pattern;
}

WorkFolder::~WorkFolder()
{
    if (::chdir(previous_.c_str()) != 0)
        std::perror("chdir");
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

#endif

ModalWatcher::ModalWatcher(std::function<void(QWidget*)> other) : other_(std::move(other))
{
    connect(&timer_, &QTimer::timeout, this, &ModalWatcher::poll);
    timer_.start(5);
}

void ModalWatcher::poll()
{
    // Once it is on the screen and drawn, where it stands as the user sees it.
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible() || !modal->windowHandle() || !modal->windowHandle()->isExposed())
        return;
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (!box) {
        if (other_)
            other_(modal);
        return;
    }
    Box seen{box->windowTitle(), box->text(), box->icon(), {}, box->frameGeometry(), box->screen()->geometry()};
    for (const QWidget* window : QApplication::topLevelWidgets())
        if (window != box && window->isVisible())
            seen.VisibleWindows << window->objectName();
    // Recorded before the click, since the click ends the box.
    boxes << seen;
    box->button(QMessageBox::Ok)->click();
}

namespace {

int beeps = 0;
platform::BeepSound replaced = nullptr;

}  // namespace

BeepCounter::BeepCounter()
{
    // The lambda captures nothing, so its count lives at namespace scope and outlasts a counter;
    // each new one starts it again from zero.
    beeps = 0;
    replaced = platform::SetBeepSound([] { ++beeps; });
}

BeepCounter::~BeepCounter() { platform::SetBeepSound(replaced); }

int BeepCounter::count() const { return beeps; }

}  // namespace kelvane::testing
