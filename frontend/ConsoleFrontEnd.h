// The front end of a terminal or a scheduler: the run log on standard output, boxes and the
// warning on standard error, the progress bar only on a terminal. Ctrl-C, SIGTERM or SIGHUP
// acts as EXIT; a second one ends the application. A closed standard output is no reason to
// stop.
#pragma once

#include <cstdio>

#include "frontend/FrontEnd.h"
#include "platform/UniqueFd.h"

namespace pelerin {

class ConsoleFrontEnd : public IFrontEnd {
  public:
    ConsoleFrontEnd(std::FILE* out, std::FILE* err);
    ~ConsoleFrontEnd() override;
    ConsoleFrontEnd(const ConsoleFrontEnd&) = delete;
    ConsoleFrontEnd& operator=(const ConsoleFrontEnd&) = delete;

    void AddLogLine(const std::string& text) override;
    void SetProgressRange(int min, int max, int step) override;
    void StepProgress() override;
    void SetProgressPosition(int position) override;
    int ProgressPosition() const override { return progress_.Position(); }
    void SetWarning(const std::string& text) override;
    void ShowMessage(BoxKind kind, const std::string& caption, const std::string& text) override;
    void ShowContext(const std::string& text) override;
    void AddNotice(const std::string& text) override;
    bool PumpMessages() override;
    bool Terminating() const override { return terminating_; }
    void RequestTerminate() override { terminating_ = true; }
    void SetExitHandler(std::function<void()> on_exit) override { on_exit_ = std::move(on_exit); }
    int WakeHandle() const override { return wake_read_.Get(); }

  private:
    void DrawProgress();
    void ClearProgress();

    std::FILE* out_;
    std::FILE* err_;
    bool err_is_terminal_;
    bool bar_drawn_ = false;
    int drawn_percent_ = -1;
    ProgressState progress_;
    bool terminating_ = false;
    unsigned signals_seen_ = 0;
    std::function<void()> on_exit_;
    UniqueFd wake_read_;
};

}  // namespace pelerin
