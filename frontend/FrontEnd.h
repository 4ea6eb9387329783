// What the run shows and hears: the run log, the progress bar, the warning label, message
// boxes, and the EXIT request. All texts are Windows-1252, but for the names of the file system
// in them (the system, its paths), which are as the file system holds them.
#pragma once

#include <functional>
#include <string>

namespace pelerin {

enum class BoxKind { Warning, Error, Information, Plain };

class IFrontEnd {
  public:
    virtual ~IFrontEnd() = default;

    virtual void AddLogLine(const std::string& text) = 0;

    // Stepping past the maximum starts the bar again from the minimum.
    virtual void SetProgressRange(int min, int max, int step) = 0;
    virtual void StepProgress() = 0;
    virtual void SetProgressPosition(int position) = 0;
    virtual int ProgressPosition() const = 0;

    virtual void SetWarning(const std::string& text) = 0;

    // Nobody waits at an unattended run: the box is shown and the run goes on.
    virtual void ShowMessage(BoxKind kind, const std::string& caption, const std::string& text) = 0;
    // One line that says where the error of the message shown last came from (the device,
    // the system file and its line); the message itself stays as it is.
    virtual void ShowContext(const std::string& text) = 0;
    // A line of the run's own beside its log, in English as its last line: where the
    // scheduler's log keeps it (standard error), and in the window's log too.
    virtual void AddNotice(const std::string& text) = 0;

    // Runs what the user asked for since the last call (EXIT runs the exit handler);
    // returns whether the application is terminating.
    virtual bool PumpMessages() = 0;
    virtual bool Terminating() const = 0;
    virtual void RequestTerminate() = 0;
    virtual void SetExitHandler(std::function<void()> on_exit) = 0;

    // A descriptor that becomes readable when the user acts, so waits can wake; -1 if none.
    virtual int WakeHandle() const { return -1; }
};

// Progress bar arithmetic shared by the front ends.
class ProgressState {
  public:
    void SetRange(int min, int max, int step);
    void Step();
    void SetPosition(int position);
    int Position() const { return position_; }
    int Min() const { return min_; }
    int Max() const { return max_; }

  private:
    int min_ = 0;
    int max_ = 100;
    int step_ = 10;
    int position_ = 0;
};

}  // namespace pelerin
