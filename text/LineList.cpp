#include "text/LineList.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <utility>

#include "platform/FileSystem.h"
#include "platform/Prefault.h"

namespace pelerin {

namespace {

// Blocks grow with the list, so a short list stays small and a long one is held in few
// pieces, which are the pieces its file is written in.
constexpr size_t kFirstBlockBytes = 4 * 1024;
constexpr size_t kLargestBlockBytes = 1024 * 1024;
// Blocks of this size and more are mapped before they are filled: a long list is hundreds of
// megabytes of new memory. A block is mapped a step ahead of its lines, so what is mapped and
// not yet filled stays below a step.
constexpr size_t kPrefaultBytes = 64 * 1024;
constexpr size_t kMapStepBytes = 256 * 1024;
constexpr size_t kPrefetchBytes = 512;

}  // namespace

LineList::LineList(std::initializer_list<std::string_view> lines) {
    for (const std::string_view line : lines) {
        Add(line);
    }
}

LineList::LineList(const LineList& other) : lines_(other.lines_), blocks_(other.blocks_) {}

LineList& LineList::operator=(const LineList& other) {
    if (this != &other) {
        lines_ = other.lines_;
        blocks_ = other.blocks_;
        free_ = nullptr;
        end_ = nullptr;
        mapped_ = nullptr;
    }
    return *this;
}

LineList::LineList(LineList&& other) noexcept
    : lines_(std::move(other.lines_)),
      blocks_(std::move(other.blocks_)),
      free_(std::exchange(other.free_, nullptr)),
      end_(std::exchange(other.end_, nullptr)),
      mapped_(std::exchange(other.mapped_, nullptr)) {
    other.lines_.clear();
    other.blocks_.clear();
}

LineList& LineList::operator=(LineList&& other) noexcept {
    if (this != &other) {
        lines_ = std::move(other.lines_);
        blocks_ = std::move(other.blocks_);
        free_ = std::exchange(other.free_, nullptr);
        end_ = std::exchange(other.end_, nullptr);
        mapped_ = std::exchange(other.mapped_, nullptr);
        other.lines_.clear();
        other.blocks_.clear();
    }
    return *this;
}

void LineList::Add(std::string_view line) {
    AddCopy(line.data(), line.size());
}

void LineList::AddCopy(const char* data, size_t size) {
    if (free_ == nullptr || static_cast<size_t>(end_ - free_) < size + 2) {
        AddBlock(size + 2);
    }
    if (free_ + size + 2 > mapped_) {
        const auto needed = static_cast<size_t>(free_ + size + 2 - mapped_);
        const size_t step =
            std::min(static_cast<size_t>(end_ - mapped_), std::max(needed, kMapStepBytes));
        Prefault(mapped_, step);
        mapped_ += step;
    }
    // A station's block is written a line at a time between other stations' lines, which
    // hides the stream from the processor: ask for the memory a few lines ahead.
    __builtin_prefetch(free_ + kPrefetchBytes, 1, 3);
    if (size > 0) {
        std::memcpy(free_, data, size);
    }
    free_[size] = '\r';
    free_[size + 1] = '\n';
    lines_.emplace_back(free_, size);
    free_ += size + 2;
}

void LineList::AddBlock(size_t at_least) {
    const size_t grown = kFirstBlockBytes << std::min<size_t>(blocks_.size(), 10);
    const size_t size = std::max(at_least, std::min(grown, kLargestBlockBytes));
    // Not cleared: every byte is written before a line shows it.
    std::shared_ptr<char[]> block(new char[size]);
    free_ = block.get();
    end_ = free_ + size;
    // A small block is left to map itself as it is filled.
    mapped_ = size < kPrefaultBytes ? end_ : free_;
    blocks_.push_back(std::move(block));
}

void LineList::Share(const LineList& other) {
    for (const auto& block : other.blocks_) {
        if (std::find(blocks_.begin(), blocks_.end(), block) == blocks_.end()) {
            blocks_.push_back(block);
        }
    }
}

void LineList::AddLines(const LineList& other, size_t first, size_t count) {
    if (&other != this) {
        Share(other);
    }
    const auto* from = other.lines_.begin() + first;
    lines_.insert(lines_.end(), from, from + count);
}

void LineList::Clear() {
    lines_.clear();
    blocks_.clear();
    free_ = nullptr;
    end_ = nullptr;
    mapped_ = nullptr;
}

void LineList::LoadFromFile(const std::string& path) {
    LoadFromText(ReadWholeFile(path));
}

void LineList::LoadFromText(std::string bytes) {
    Clear();
    if (bytes.empty()) {
        return;
    }
    auto text = std::make_shared<const std::string>(std::move(bytes));
    const char* next = text->data();
    const char* const end = next + text->size();
    blocks_.push_back(std::move(text));
    lines_.reserve(static_cast<size_t>(std::count(next, end, '\n')) + 1);
    while (next < end) {
        const auto rest = static_cast<size_t>(end - next);
        const auto* lf = static_cast<const char*>(std::memchr(next, '\n', rest));
        const char* line_end = lf != nullptr ? lf : end;
        const auto* cr =
            static_cast<const char*>(std::memchr(next, '\r', static_cast<size_t>(line_end - next)));
        if (cr != nullptr && cr + 1 == lf) {
            // Already followed by CR LF: the line stays where it is.
            lines_.emplace_back(next, static_cast<size_t>(cr - next));
            next = lf + 1;
            continue;
        }
        // A line that ends in a bare CR or LF, or not at all, is copied to have its CR LF.
        if (cr != nullptr) {
            line_end = cr;
        }
        AddCopy(next, static_cast<size_t>(line_end - next));
        next = line_end == end ? end : line_end + 1;
    }
}

void LineList::SaveToFile(const std::string& path) const {
    std::vector<std::string_view> pieces;
    const char* run_begin = nullptr;
    const char* run_end = nullptr;
    for (const std::string_view line : lines_) {
        assert(line.data()[line.size()] == '\r' && line.data()[line.size() + 1] == '\n');
        if (line.data() != run_end) {
            if (run_begin != nullptr) {
                pieces.emplace_back(run_begin, static_cast<size_t>(run_end - run_begin));
            }
            run_begin = line.data();
        }
        run_end = line.data() + line.size() + 2;
    }
    if (run_begin != nullptr) {
        pieces.emplace_back(run_begin, static_cast<size_t>(run_end - run_begin));
    }
    SaveFileAtomically(path, pieces);
}

std::string LineList::Text() const {
    size_t total = 0;
    for (const std::string_view line : lines_) {
        total += line.size() + 2;
    }
    std::string bytes;
    bytes.reserve(total);
    for (const std::string_view line : lines_) {
        bytes += line;
        bytes += "\r\n";
    }
    return bytes;
}

}  // namespace pelerin
