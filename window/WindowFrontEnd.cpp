#include "window/WindowFrontEnd.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Hold_Browser.H>
#include <FL/Fl_Progress.H>
#include <FL/fl_ask.H>
#include <FL/x.H>
#include <X11/Xatom.h>
#include <sys/epoll.h>
// Xlib names a mouse button so; here it is the designed EXIT button.
#undef Button1

#include <cstdlib>

#include "text/Cp1252.h"

namespace pelerin {

namespace {

// The designed frame, 403 x 165 at 265,167, is a Windows frame: a 4-pixel sizeable border and
// a 19-pixel caption around the client area. The client area keeps its designed size and
// place; the window manager draws its own frame around it, which for a frame like that one
// covers the designed rectangle exactly.
constexpr int kBorder = 4;
constexpr int kCaptionHeight = 19;
constexpr int kLeft = 265 + kBorder;
constexpr int kTop = 167 + kBorder + kCaptionHeight;
constexpr int kClientWidth = 403 - 2 * kBorder;
constexpr int kClientHeight = 165 - 2 * kBorder - kCaptionHeight;
// "MS Sans Serif" 8 point at 96 dpi; Helvetica stands in for it.
constexpr Fl_Fontsize kFontSize = 11;
constexpr int kItemHeight = 13;
const char kCaption[] = "Quillane Sorvik ver 1.0 2006";

// The list box of the design: its rows keep their designed height whatever the font's.
class LogList : public Fl_Hold_Browser {
  public:
    using Fl_Hold_Browser::Fl_Hold_Browser;

  protected:
    int item_height(void* /*item*/) const override { return kItemHeight; }
};

// Resizing, moving, minimizing and closing, but no maximizing, for the window managers that
// read the Motif hints; the toolkit offers no way of its own. They read them when the window
// is mapped, so they go out with the map request: `property` is interned beforehand, as
// interning waits for the server and would send the map request ahead alone.
void LeaveOutMaximize(Fl_Window& window, Atom property) {
    struct MotifHints {
        unsigned long flags, functions, decorations;
        long input_mode;
        unsigned long status;
    };
    constexpr unsigned long kFunctions = 1, kDecorations = 2;
    constexpr unsigned long kResize = 2, kMove = 4, kMinimize = 8, kClose = 32;
    constexpr unsigned long kFrame = 2, kResizeHandles = 4, kTitle = 8, kMenu = 16,
                            kMinimizeButton = 32;
    MotifHints hints{kFunctions | kDecorations, kResize | kMove | kMinimize | kClose,
                     kFrame | kResizeHandles | kTitle | kMenu | kMinimizeButton, 0, 0};
    XChangeProperty(fl_display, fl_xid(&window), property, property, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&hints), 5);
}

// CR LF and a lone CR become the line breaks the toolkit knows.
std::string WithNewlines(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r') {
            out += text[i];
        } else if (i + 1 == text.size() || text[i + 1] != '\n') {
            out += '\n';
        }
    }
    return out;
}

}  // namespace

bool OpenWindowDisplay(std::string& why_not) {
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0') {
        why_not = "DISPLAY is not set";
        return false;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        why_not = std::string("cannot open display ") + name;
        return false;
    }
    fl_open_display(display);
    return true;
}

struct WindowFrontEnd::Widgets {
    Fl_Double_Window window{kLeft, kTop, kClientWidth, kClientHeight, kCaption};
    // The window owns its children.
    LogList* LB = new LogList(10, 5, 376, 66);
    Fl_Progress* DataProgress = new Fl_Progress(10, 85, 376, 16);
    Fl_Box* FilWarning = new Fl_Box(16, 112, 0, 0);
    Fl_Button* Button1 = new Fl_Button(335, 110, 51, 21, "EXIT");
};

WindowFrontEnd::WindowFrontEnd(IFrontEnd& console) : console_(console) {
    FL_NORMAL_SIZE = kFontSize;
    fl_message_font(FL_HELVETICA, kFontSize);
    fl_close = "OK";
    widgets_ = std::make_unique<Widgets>();
    Widgets& w = *widgets_;
    w.window.end();
    w.window.xclass("pelerin");
    w.window.callback([](Fl_Widget*, void* self) { OnClose(self); }, this);
    // It may shrink, never grow (so maximizing has nothing to do); the controls keep their
    // places.
    w.window.resizable(nullptr);
    w.window.size_range(1, 1, kClientWidth, kClientHeight);

    w.LB->textfont(FL_HELVETICA);
    w.LB->textsize(kFontSize);
    w.LB->format_char('\0');  // log lines are shown as they are, "@" included
    w.LB->has_scrollbar(Fl_Browser_::VERTICAL);

    w.DataProgress->minimum(0);
    w.DataProgress->maximum(100);
    w.DataProgress->value(0);
    w.DataProgress->box(FL_DOWN_BOX);
    w.DataProgress->selection_color(FL_SELECTION_COLOR);

    w.FilWarning->box(FL_NO_BOX);
    w.FilWarning->align(FL_ALIGN_TOP_LEFT | FL_ALIGN_INSIDE);
    w.FilWarning->labelfont(FL_HELVETICA_BOLD);
    w.FilWarning->labelsize(kFontSize);
    w.FilWarning->labelcolor(FL_RED);

    w.Button1->labelfont(FL_HELVETICA_BOLD);
    w.Button1->labelsize(kFontSize);
    w.Button1->labelcolor(FL_RED);
    w.Button1->callback([](Fl_Widget*, void* self) { OnExitClick(self); }, this);

    const Atom motif_hints = XInternAtom(fl_display, "_MOTIF_WM_HINTS", False);
    w.window.show();
    LeaveOutMaximize(w.window, motif_hints);

    wake_.Reset(::epoll_create1(EPOLL_CLOEXEC));
    for (const int fd : {ConnectionNumber(fl_display), console_.WakeHandle()}) {
        if (fd >= 0 && wake_.Valid()) {
            epoll_event event{};
            event.events = EPOLLIN;
            event.data.fd = fd;
            ::epoll_ctl(wake_.Get(), EPOLL_CTL_ADD, fd, &event);
        }
    }
    HandleEvents();
}

WindowFrontEnd::~WindowFrontEnd() {
    widgets_.reset();
    Fl::flush();
}

void WindowFrontEnd::OnExitClick(void* self) {
    auto& front_end = *static_cast<WindowFrontEnd*>(self);
    if (front_end.on_exit_) {
        front_end.on_exit_();
    }
}

void WindowFrontEnd::OnClose(void* self) {
    // The toolkit closes a window on Escape; the designed one closes only through the
    // window manager (the close box, Alt+F4).
    if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) {
        return;
    }
    auto& front_end = *static_cast<WindowFrontEnd*>(self);
    front_end.widgets_->window.hide();
    if (front_end.on_close_) {
        front_end.on_close_();
    }
}

void WindowFrontEnd::OnStopSignal(int /*fd*/, void* self) {
    // Nobody may be there to press OK: a stop signal closes the box, and the console counts
    // the signal as it always does.
    auto& front_end = *static_cast<WindowFrontEnd*>(self);
    front_end.console_.PumpMessages();
    if (Fl::modal() != nullptr) {
        Fl::modal()->hide();
    }
}

void WindowFrontEnd::SetExitHandler(std::function<void()> on_exit) {
    on_exit_ = on_exit;
    console_.SetExitHandler(std::move(on_exit));
}

void WindowFrontEnd::AddLogLine(const std::string& text) {
    console_.AddLogLine(text);
    AppendToLog(text);
}

void WindowFrontEnd::AppendToLog(const std::string& text) {
    LogList& list = *widgets_->LB;
    list.add(MixedToUtf8(text).c_str());
    list.bottomline(list.size());
}

void WindowFrontEnd::SetProgressRange(int min, int max, int step) {
    console_.SetProgressRange(min, max, step);
    progress_.SetRange(min, max, step);
    ShowProgress();
}

void WindowFrontEnd::StepProgress() {
    console_.StepProgress();
    progress_.Step();
    ShowProgress();
}

void WindowFrontEnd::SetProgressPosition(int position) {
    console_.SetProgressPosition(position);
    progress_.SetPosition(position);
    ShowProgress();
}

void WindowFrontEnd::ShowProgress() {
    Fl_Progress& bar = *widgets_->DataProgress;
    const auto min = static_cast<float>(progress_.Min());
    const auto max = static_cast<float>(progress_.Max());
    const auto value = static_cast<float>(progress_.Position());
    if (bar.minimum() != min || bar.maximum() != max || bar.value() != value) {
        bar.minimum(min);
        bar.maximum(max);
        bar.value(value);
    }
}

void WindowFrontEnd::SetWarning(const std::string& text) {
    console_.SetWarning(text);
    Fl_Box& label = *widgets_->FilWarning;
    label.copy_label(MixedToUtf8(text).c_str());
    int width = 0;
    int height = 0;
    label.measure_label(width, height);
    label.size(text.empty() ? 0 : width, text.empty() ? 0 : height);
    widgets_->window.redraw();
}

void WindowFrontEnd::ShowMessage(BoxKind kind, const std::string& caption,
                                 const std::string& text) {
    console_.ShowMessage(kind, caption, text);
    const std::string body = MixedToUtf8(WithNewlines(text));
    const std::string title = MixedToUtf8(caption.empty() ? "pelerin" : caption);
    Fl_Widget& icon = *fl_message_icon();
    icon.labelcolor(kind == BoxKind::Error ? FL_RED : FL_BLUE);
    if (kind == BoxKind::Plain) {
        icon.hide();
    } else {
        icon.show();
    }
    const int stop_fd = console_.WakeHandle();
    if (stop_fd >= 0) {
        Fl::add_fd(stop_fd, FL_READ, OnStopSignal, this);
    }
    fl_message_title(title.c_str());
    if (kind == BoxKind::Warning || kind == BoxKind::Error) {
        fl_alert("%s", body.c_str());
    } else {
        fl_message("%s", body.c_str());
    }
    if (stop_fd >= 0) {
        Fl::remove_fd(stop_fd, FL_READ);
    }
}

void WindowFrontEnd::ShowContext(const std::string& text) {
    console_.ShowContext(text);
}

void WindowFrontEnd::AddNotice(const std::string& text) {
    console_.AddNotice(text);
    AppendToLog(text);
}

bool WindowFrontEnd::PumpMessages() {
    console_.PumpMessages();
    HandleEvents();
    return Terminating();
}

void WindowFrontEnd::HandleEvents() {
    // Events the toolkit has already read off the connection leave it quiet, so none may be
    // left queued when the run goes back to waiting on it.
    for (int round = 0; round < 4; ++round) {
        Fl::check();
        if (XQLength(fl_display) == 0) {
            break;
        }
    }
}

}  // namespace pelerin

// The font library keeps what it loaded until the process ends, unfreed by design; in a
// sanitizer build that is not a leak of ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
extern "C" const char* __lsan_default_options() {
    return "print_suppressions=0";
}
