/*
 * Reads the shim's record back into calls, replays them over a copy of the starting disk, and
 * rebuilds the disks a cut could leave. The Recording constructor turns each call into one Effect
 * at the same index and marks the flush that made it durable; an index into the calls is therefore
 * also an index into the effects. States picks the moments and the subsets of changes in doubt,
 * and Apply builds each disk from the untouched starting disk. A disk is a flat vector of nodes
 * that name each other by index, so an index stays good while the vector grows and a reference
 * does not.
 */
#include "CrashStates.h"

#include <fcntl.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <unordered_map>

namespace pelerin::powercut {

namespace fs = std::filesystem;

// Takes the whole file in at once and cuts it into header, first and second, laid end to end. The
// header is 24 bytes, so a write of 100 bytes with an empty first takes 124, and the next header
// starts there. A file that cannot be opened reads as no bytes and gives no calls.
std::vector<Call> ReadCalls(const std::string& record_path) {
    std::ifstream in(record_path, std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    std::vector<Call> calls;
    size_t at = 0;
    while (at + sizeof(CallHeader) <= bytes.size()) {
        CallHeader header{};
        // Copied out rather than read in place: records are not padded, so after a path of 5 bytes
        // the next header starts at an unaligned address.
        std::copy_n(bytes.data() + at, sizeof header, reinterpret_cast<char*>(&header));
        const size_t end = at + sizeof header + header.first_size + header.second_size;
        // The header promises more bytes than the file still holds, so the run ended in the middle
        // of this record.
        if (end > bytes.size()) {
            break;
        }
        Call call{static_cast<CallKind>(header.kind), header.fd, header.value, {}, {}};
        call.first = bytes.substr(at + sizeof header, header.first_size);
        call.second = bytes.substr(at + sizeof header + header.first_size, header.second_size);
        calls.push_back(std::move(call));
        at = end;
    }
    return calls;
}

namespace {

// Fills the directory `node` from `dir`, going down into subdirectories. A link to a directory is
// not followed, which keeps the walk inside the tree and finite.
void ReadInto(Disk& disk, int node, const fs::path& dir) {
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        // The index the next push_back will give the child. The parent is looked up again by index
        // after the push, as the vector may have moved its nodes.
        const int child = static_cast<int>(disk.size());
        if (entry.is_directory() && !entry.is_symlink()) {
            disk.push_back(Node{true, {}, {}});
            disk[static_cast<size_t>(node)].entries[name] = child;
            ReadInto(disk, child, entry.path());
        } else if (entry.is_regular_file()) {
            std::ifstream in(entry.path(), std::ios::binary);
            disk.push_back(Node{false, std::string(std::istreambuf_iterator<char>(in), {}), {}});
            disk[static_cast<size_t>(node)].entries[name] = child;
        }
    }
}

bool EndsWithAny(const std::string& name, const std::vector<std::string>& endings) {
    return std::any_of(endings.begin(), endings.end(), [&](const std::string& tail) {
        // The size test comes first, since the subtraction would wrap for a name shorter than the
        // ending. For "sys.sqlite-shm" and "-shm" the comparison starts at 14 - 4 = 10.
        return name.size() >= tail.size() &&
               name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
    });
}

// `seen` holds directories only, so a file with two names is written under both, as two separate
// files. Endings in `left_out` are tested against file names, never against directory names.
void WriteFrom(const Disk& disk, int node, const fs::path& dir,
               const std::vector<std::string>& left_out, std::set<int>& seen) {
    // A directory reached twice would be a cycle; the model never makes one.
    if (!seen.insert(node).second) {
        return;
    }
    for (const auto& [name, child] : disk[static_cast<size_t>(node)].entries) {
        const Node& entry = disk[static_cast<size_t>(child)];
        if (entry.directory) {
            fs::create_directory(dir / name);
            WriteFrom(disk, child, dir / name, left_out, seen);
        } else if (!EndsWithAny(name, left_out)) {
            std::ofstream(dir / name, std::ios::binary) << entry.bytes;
        }
    }
}

// Entries come out in name order and node numbers are not written, so two disks with the same
// reachable tree give the same text however their nodes were numbered.
void Fingerprint(const Disk& disk, int node, const std::string& prefix, std::string& text) {
    for (const auto& [name, child] : disk[static_cast<size_t>(node)].entries) {
        const Node& entry = disk[static_cast<size_t>(child)];
        text += prefix + name + (entry.directory ? "/\n" : "\n");
        if (entry.directory) {
            Fingerprint(disk, child, prefix + name + "/", text);
        } else {
            // The length in front keeps file contents from passing for names: a file "a" holding
            // "hi" becomes "a", then "2:hi", each on its own line.
            text += std::to_string(entry.bytes.size()) + ":" + entry.bytes + "\n";
        }
    }
}

// "a/b/c" gives "a/b" and "c"; a bare "c" gives "" and "c", and Find takes "" for the recorded
// directory.
std::pair<std::string, std::string> Split(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return {"", path};
    }
    return {path.substr(0, slash), path.substr(slash + 1)};
}

}  // namespace

Disk ReadDisk(const std::string& root) {
    Disk disk{Node{true, {}, {}}};
    ReadInto(disk, 0, root);
    return disk;
}

void WriteDisk(const Disk& disk, const std::string& target,
               const std::vector<std::string>& left_out) {
    std::set<int> seen;
    WriteFrom(disk, 0, target, left_out, seen);
}

std::string Fingerprint(const Disk& disk) {
    std::string text;
    Fingerprint(disk, 0, "", text);
    return text;
}

// What a call did to the disk, as the run saw it: a change of a file's bytes, a change of
// directory entries, or a flush. A change is durable from the flush that covers it on.
struct Recording::Effect {
    // kNone stands for a call that changes nothing here, such as a close. It is kept all the same,
    // so that effects and calls share their indices.
    enum Kind { kNone, kBytes, kEntries, kFlushFile, kFlushDirectory, kToldLogger } kind = kNone;
    int node = -1;
    bool truncate = false;
    int64_t offset = 0;  // of the bytes, or the length truncated to
    std::string bytes;
    struct Entry {
        int directory;
        std::string name;
        int node;  // -1: removed
    };
    // A rename has two entries in one effect, so the new name and the loss of the old one reach
    // the disk together or not at all.
    std::vector<Entry> entries;
    // SIZE_MAX if no flush covered it, which is later than any moment and so leaves the change in
    // doubt to the end.
    size_t durable_at = SIZE_MAX;  // the index of the flush that made it durable
};

namespace {

// The run's own view of the disk while the record is read: names resolved to nodes.
class Namespace {
  public:
    explicit Namespace(Disk& disk) : disk_(disk) {}

    // Walks from node 0 one name at a time; -1 if a name is missing. A file has no entries, so a
    // path that leads through a file also gives -1.
    int Find(const std::string& path) const {
        int node = 0;
        size_t at = 0;
        while (at < path.size()) {
            size_t end = path.find('/', at);
            if (end == std::string::npos) {
                end = path.size();
            }
            const auto& entries = disk_[static_cast<size_t>(node)].entries;
            const auto found = entries.find(path.substr(at, end - at));
            if (found == entries.end()) {
                return -1;
            }
            node = found->second;
            at = end + 1;
        }
        return node;
    }

    // The node has no name until `bind` enters it in a directory. Growing the vector can move the
    // nodes, so no reference into the disk may be held across this call.
    int Make(bool directory) {
        disk_.push_back(Node{directory, {}, {}});
        return static_cast<int>(disk_.size() - 1);
    }

  private:
    Disk& disk_;
};

// A write past the end fills the gap with zeros: 2 bytes at offset 5 of a 3-byte file make it 7
// long, with bytes 3 and 4 zero. The file never shrinks here.
void WriteBytes(std::string& file, int64_t offset, const std::string& bytes) {
    const auto at = static_cast<size_t>(offset);
    if (file.size() < at + bytes.size()) {
        file.resize(at + bytes.size(), '\0');
    }
    std::copy(bytes.begin(), bytes.end(), file.begin() + static_cast<std::ptrdiff_t>(at));
}

}  // namespace

Recording::Recording(Disk before, const std::vector<Call>& calls)
    : before_(std::move(before)), calls_(calls) {
    Disk live = before_;
    Namespace names(live);
    // Writes go by node, not by path, so a descriptor still reaches its file after a rename or an
    // unlink.
    std::unordered_map<int, int> open;                  // descriptor: node
    std::unordered_map<int, std::vector<size_t>> data;  // node: its changes not yet durable
    std::vector<size_t> entries;                        // changes of entries not yet durable
    std::unordered_map<size_t, std::set<int>> waiting;  // change: directories still to flush
    // Notes the entry in the effect and makes the same change in `live` at once, because the next
    // Find must see the names as the run saw them.
    const auto bind = [&](Effect& effect, const std::string& path, int node) {
        const auto [parent, name] = Split(path);
        const int directory = names.Find(parent);
        if (directory < 0) {
            throw std::runtime_error("the record names a path whose directory is unknown: " + path);
        }
        effect.entries.push_back({directory, name, node});
        if (node < 0) {
            live[static_cast<size_t>(directory)].entries.erase(name);
        } else {
            live[static_cast<size_t>(directory)].entries[name] = node;
        }
    };
    for (const Call& call : calls_) {
        Effect effect;
        switch (call.kind) {
            case CallKind::kOpen: {
                int node = names.Find(call.first);
                // Only opens that succeeded are recorded, so a name not found here is a file this
                // open created. Its entry then waits for a flush of the directory, as a rename's
                // would.
                if (node < 0) {
                    node = names.Make(false);
                    effect.kind = Effect::kEntries;
                    bind(effect, call.first, node);
                } else if ((call.value & O_TRUNC) != 0 &&
                           !live[static_cast<size_t>(node)].directory &&
                           !live[static_cast<size_t>(node)].bytes.empty()) {
                    effect.kind = Effect::kBytes;
                    effect.node = node;
                    effect.truncate = true;
                    live[static_cast<size_t>(node)].bytes.clear();
                }
                open[call.fd] = node;
                break;
            }
            case CallKind::kWrite:
            case CallKind::kTruncate: {
                const auto found = open.find(call.fd);
                if (found == open.end()) {
                    break;
                }
                effect.kind = Effect::kBytes;
                effect.node = found->second;
                effect.offset = call.value;
                effect.truncate = call.kind == CallKind::kTruncate;
                std::string& bytes = live[static_cast<size_t>(effect.node)].bytes;
                if (effect.truncate) {
                    bytes.resize(static_cast<size_t>(call.value), '\0');
                } else {
                    effect.bytes = call.second;
                    WriteBytes(bytes, call.value, call.second);
                }
                break;
            }
            case CallKind::kSync: {
                const auto found = open.find(call.fd);
                if (found == open.end()) {
                    break;
                }
                effect.node = found->second;
                effect.kind = live[static_cast<size_t>(effect.node)].directory
                                  ? Effect::kFlushDirectory
                                  : Effect::kFlushFile;
                break;
            }
            case CallKind::kClose:
                open.erase(call.fd);
                break;
            case CallKind::kRename: {
                // Looked up before either `bind`, while the old name still leads to the node.
                // Moving "tmp" to "a/db" enters "db" in a, removes "tmp" from node 0, and has to
                // wait for both directories.
                const int node = names.Find(call.first);
                effect.kind = Effect::kEntries;
                bind(effect, call.second, node);
                bind(effect, call.first, -1);
                break;
            }
            case CallKind::kLink:
                effect.kind = Effect::kEntries;
                bind(effect, call.second, names.Find(call.first));
                break;
            case CallKind::kUnlink:
            case CallKind::kRmdir:
                effect.kind = Effect::kEntries;
                bind(effect, call.first, -1);
                break;
            case CallKind::kMkdir:
                effect.kind = Effect::kEntries;
                bind(effect, call.first, names.Make(true));
                break;
            case CallKind::kOutside:
                if (!call.second.empty() && call.second[0] == 'O') {
                    effect.kind = Effect::kToldLogger;
                }
                break;
        }
        // When the changes it waits for become durable.
        const size_t index = effects_.size();
        if (effect.kind == Effect::kBytes) {
            data[effect.node].push_back(index);
        } else if (effect.kind == Effect::kEntries) {
            entries.push_back(index);
            for (const auto& entry : effect.entries) {
                waiting[index].insert(entry.directory);
            }
        } else if (effect.kind == Effect::kFlushFile) {
            // With writes at 3 and 4 and the flush at 5, both get durable_at 5: a cut at moment 5
            // falls before the flush and leaves them in doubt, one at moment 6 does not. The list
            // is then emptied, so a later flush cannot overwrite the 5.
            for (const size_t change : data[effect.node]) {
                effects_[change].durable_at = index;
            }
            data[effect.node].clear();
        } else if (effect.kind == Effect::kFlushDirectory) {
            std::vector<size_t> still;
            // A change is durable once the last directory it waits for is flushed; until then it
            // is carried over to the next directory flush.
            for (const size_t change : entries) {
                waiting[change].erase(effect.node);
                if (waiting[change].empty()) {
                    effects_[change].durable_at = index;
                } else {
                    still.push_back(change);
                }
            }
            entries.swap(still);
            // A directory's own bytes are its entries; a flush of it as a file means the same.
        }
        effects_.push_back(std::move(effect));
    }
    for (const Node& node : live) {
        directories_.push_back(node.directory);
    }
}

Recording::~Recording() = default;

size_t Recording::FirstCallOn(const std::string& name) const {
    for (size_t i = 0; i < calls_.size(); ++i) {
        if (calls_[i].first.find(name) != std::string::npos ||
            calls_[i].second.find(name) != std::string::npos) {
            return i;
        }
    }
    return calls_.size();
}

// Replays the first `moment` effects in the record's order and skips those neither durable by then
// nor chosen. `chosen` must be in ascending order, as a single index moves through it beside the
// loop.
Disk Recording::Apply(size_t moment, const std::vector<size_t>& chosen) const {
    Disk disk = before_;
    // Nodes made during the run exist on the disk from the start, empty and unnamed: only
    // the changes that reach the disk give them bytes and names.
    for (size_t node = disk.size(); node < directories_.size(); ++node) {
        // Added in the order the constructor made them, so the node numbers stored in the effects
        // fit this disk too.
        disk.push_back(Node{directories_[node], {}, {}});
    }
    size_t next_chosen = 0;
    for (size_t i = 0; i < moment; ++i) {
        const Effect& effect = effects_[i];
        const bool was_chosen = next_chosen < chosen.size() && chosen[next_chosen] == i;
        if (was_chosen) {
            ++next_chosen;
        }
        // A flush at index `moment` has not happened yet, hence >= and not >.
        if (effect.durable_at >= moment && !was_chosen) {
            continue;
        }
        if (effect.kind == Effect::kBytes) {
            std::string& bytes = disk[static_cast<size_t>(effect.node)].bytes;
            if (effect.truncate) {
                bytes.resize(static_cast<size_t>(effect.offset), '\0');
            } else {
                WriteBytes(bytes, effect.offset, effect.bytes);
            }
        } else if (effect.kind == Effect::kEntries) {
            for (const auto& entry : effect.entries) {
                auto& entries = disk[static_cast<size_t>(entry.directory)].entries;
                if (entry.node < 0) {
                    entries.erase(entry.name);
                } else {
                    entries[entry.name] = entry.node;
                }
            }
        }
    }
    return disk;
}

std::vector<CrashState> Recording::States(const Bounds& bounds) const {
    std::vector<CrashState> states;
    std::set<std::string> seen;
    bool told = false;
    size_t told_at = SIZE_MAX;
    for (size_t i = 0; i < effects_.size(); ++i) {
        if (effects_[i].kind == Effect::kToldLogger && told_at == SIZE_MAX) {
            told_at = i;
        }
    }
    for (size_t moment = 0; moment <= effects_.size(); ++moment) {
        const bool flush =
            moment < effects_.size() && (effects_[moment].kind == Effect::kFlushFile ||
                                         effects_[moment].kind == Effect::kFlushDirectory);
        // "O" going out is a moment too: the logger's state changes with it.
        const bool telling = moment < effects_.size() && moment == told_at;
        if ((!flush && !telling && moment != effects_.size()) || moment < bounds.from_call) {
            continue;
        }
        told = told_at < moment;
        // The changes in doubt, consecutive writes to one file taken as one.
        std::vector<std::vector<size_t>> units;
        for (size_t i = 0; i < moment; ++i) {
            const Effect& effect = effects_[i];
            if ((effect.kind != Effect::kBytes && effect.kind != Effect::kEntries) ||
                effect.durable_at < moment) {
                continue;
            }
            // Consecutive means next to each other among the changes in doubt, so a close in
            // between does not part them. Writes at 3 and 4 to one file, a rename at 6 and a write
            // at 7 to that file give {3, 4}, {6} and {7}.
            if (!units.empty() && effect.kind == Effect::kBytes &&
                effects_[units.back().back()].kind == Effect::kBytes &&
                effects_[units.back().back()].node == effect.node) {
                units.back().push_back(i);
            } else {
                units.push_back({i});
            }
        }
        const size_t k = units.size();
        std::vector<std::vector<bool>> choices;
        if (k <= bounds.exhaustive_up_to) {
            // Bit u of the mask keeps unit u: with two units, mask 1 keeps the first alone and
            // reads "10". With none in doubt the single mask 0 gives the one disk possible.
            for (size_t mask = 0; mask < (size_t{1} << k); ++mask) {
                std::vector<bool> keep(k);
                for (size_t u = 0; u < k; ++u) {
                    keep[u] = ((mask >> u) & 1) != 0;
                }
                choices.push_back(keep);
            }
        } else {
            // For five units this makes 6 prefixes and 5 single losses instead of 32 subsets.
            // Losing only the last unit equals the prefix of four, and `seen` drops the repeat.
            for (size_t prefix = 0; prefix <= k; ++prefix) {
                std::vector<bool> keep(k, false);
                std::fill(keep.begin(), keep.begin() + static_cast<std::ptrdiff_t>(prefix), true);
                choices.push_back(keep);
            }
            for (size_t lost = 0; lost < k; ++lost) {
                std::vector<bool> keep(k, true);
                keep[lost] = false;
                choices.push_back(keep);
            }
        }
        for (const auto& keep : choices) {
            std::vector<size_t> chosen;
            std::string choice;
            for (size_t u = 0; u < k; ++u) {
                if (keep[u]) {
                    chosen.insert(chosen.end(), units[u].begin(), units[u].end());
                }
                choice += keep[u] ? '1' : '0';
            }
            std::sort(chosen.begin(), chosen.end());
            Disk disk = Apply(moment, chosen);
            // `told` is part of the key, so the same disk before and after the "O" counts as two
            // states: what may be expected of it differs.
            if (!seen.insert(std::to_string(told) + Fingerprint(disk)).second) {
                continue;
            }
            states.push_back(CrashState{moment, told, choice, std::move(disk)});
        }
    }
    return states;
}

}  // namespace pelerin::powercut
