// The front end of a desktop: the run's window (run log, progress bar, warning label, EXIT)
// and modal message boxes. Everything also goes on to the console front end, so standard
// output keeps the run log and Ctrl-C or SIGTERM still act as EXIT, as in every run.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "frontend/FrontEnd.h"
#include "platform/UniqueFd.h"

namespace pelerin {

// Connects to the display of $DISPLAY for the window. False, with the reason, when there is
// none; the toolkit would end the process instead.
bool OpenWindowDisplay(std::string& why_not);

class WindowFrontEnd : public IFrontEnd {
  public:
    // Shows the window; OpenWindowDisplay must have succeeded.
    explicit WindowFrontEnd(IFrontEnd& console);
    ~WindowFrontEnd() override;
    WindowFrontEnd(const WindowFrontEnd&) = delete;
    WindowFrontEnd& operator=(const WindowFrontEnd&) = delete;

    void AddLogLine(const std::string& text) override;
    void SetProgressRange(int min, int max, int step) override;
    void StepProgress() override;
    void SetProgressPosition(int position) override;
    int ProgressPosition() const override { return progress_.Position(); }
    void SetWarning(const std::string& text) override;
    // The box stays until the user presses OK; the run waits for it.
    void ShowMessage(BoxKind kind, const std::string& caption, const std::string& text) override;
    void ShowContext(const std::string& text) override;
    void AddNotice(const std::string& text) override;
    bool PumpMessages() override;
    bool Terminating() const override { return console_.Terminating(); }
    void RequestTerminate() override { console_.RequestTerminate(); }
    void SetExitHandler(std::function<void()> on_exit) override;
    // Readable when the window has events or a stop signal came.
    int WakeHandle() const override { return wake_.Get(); }

    // Runs when the user closes the window; the window is gone and the run goes on.
    void SetCloseHandler(std::function<void()> on_close) { on_close_ = std::move(on_close); }

  private:
    struct Widgets;

    void ShowProgress();
    void AppendToLog(const std::string& text);
    void HandleEvents();
    static void OnExitClick(void* self);
    static void OnClose(void* self);
    static void OnStopSignal(int fd, void* self);

    IFrontEnd& console_;
    std::unique_ptr<Widgets> widgets_;
    ProgressState progress_;
    std::function<void()> on_exit_;
    std::function<void()> on_close_;
    UniqueFd wake_;
};

}  // namespace pelerin
