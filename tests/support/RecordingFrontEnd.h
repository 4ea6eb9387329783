// A front end that remembers everything shown, for tests and for runs without a display.
#pragma once

#include <string>
#include <vector>

#include "frontend/FrontEnd.h"

namespace pelerin {

struct ShownMessage {
    BoxKind kind;
    std::string caption;
    std::string text;
};

// Calls are kept in public members that a test reads and resets directly. ShowMessage returns at
// once, so no box holds up a run.
class RecordingFrontEnd : public IFrontEnd {
  public:
    void AddLogLine(const std::string& text) override { log.push_back(text); }
    void SetProgressRange(int min, int max, int step) override {
        progress.SetRange(min, max, step);
    }
    // `steps` adds up over several progress ranges, since SetProgressRange leaves it alone.
    void StepProgress() override {
        progress.Step();
        ++steps;
    }
    void SetProgressPosition(int position) override { progress.SetPosition(position); }
    int ProgressPosition() const override { return progress.Position(); }
    void SetWarning(const std::string& text) override { warning = text; }
    void ShowMessage(BoxKind kind, const std::string& caption, const std::string& text) override {
        messages.push_back({kind, caption, text});
    }
    void ShowContext(const std::string& text) override { contexts.push_back(text); }
    void AddNotice(const std::string& text) override { notices.push_back(text); }
    // The count is raised first, so the hook sees 1 on the first pump. `terminating` is read after
    // the hook, so a hook that sets it, say on pump 50, makes that same call return true.
    bool PumpMessages() override {
        ++pumps;
        if (on_pump) {
            on_pump(pumps);
        }
        return terminating;
    }
    bool Terminating() const override { return terminating; }
    void RequestTerminate() override { terminating = true; }
    void SetExitHandler(std::function<void()> handler) override {
        exit_handler = std::move(handler);
    }

    // Acts as the user pressing EXIT.
    void PressExit() {
        // Without a handler the press does nothing; with one, the handler decides whether
        // `terminating` changes.
        if (exit_handler) {
            exit_handler();
        }
    }

    std::vector<std::string> log;
    std::vector<ShownMessage> messages;
    std::vector<std::string> contexts;
    std::vector<std::string> notices;
    std::string warning;
    ProgressState progress;
    long steps = 0;
    long pumps = 0;
    // Stays true until a test clears it, which a second run on the same front end needs.
    bool terminating = false;
    std::function<void()> exit_handler;
    // Runs inside every pump with the pump's number: scripts EXIT and the like.
    std::function<void(long)> on_pump;
};

}  // namespace pelerin
