/*
 * Hands each warning to the installed presenter or, when there is none, to a headless one that
 * prints it, logs it and answers 0.
 */
#include "mac_Scanner/twain/warning.h"

#include <cstdio>
#include <mutex>

#include "mac_Scanner/twain/dslog.h"

namespace {

class HeadlessPresenter final : public WarningPresenter
{
public:
    int ShowWarning(int, const std::string& title, const std::string& message) override
    {
        std::fprintf(stderr, "%s: %s\n", title.c_str(), message.c_str());
        NSLogLine(title + ": " + message);
        return 0;
    }
};

std::mutex g_presenterMutex; // guards g_presenter
std::shared_ptr<WarningPresenter> g_presenter;

} // namespace

void SetWarningPresenter(std::shared_ptr<WarningPresenter> presenter)
{
    std::lock_guard<std::mutex> lock(g_presenterMutex);
    g_presenter = std::move(presenter);
}

int showWarnning(int type, const std::string& title, const std::string& message)
{
    // The pointer is copied under the lock and used outside it: a message may wait long for its
    // answer, and meanwhile other threads must be able to warn or replace the presenter, which the
    // copy keeps alive.
    std::shared_ptr<WarningPresenter> presenter;
    {
        std::lock_guard<std::mutex> lock(g_presenterMutex);
        presenter = g_presenter;
    }
    if (!presenter)
        return showWarnningHeadless(type, title, message);
    return presenter->ShowWarning(type, title, message);
}

int showWarnningHeadless(int type, const std::string& title, const std::string& message)
{
    static HeadlessPresenter headless;
    return headless.ShowWarning(type, title, message);
}
